// Compressed RTF: a 16-byte header (COMPSIZE, RAWSIZE, the mark, CRC, all little-endian)
// and then, for LZFu, runs of eight items each led by a control byte whose bits, lowest
// first, tell a literal byte (0) from a reference (1). A reference is two bytes, big-endian:
// 12 bits of offset into a 4,096-byte circular dictionary and 4 bits of length less two. The
// dictionary starts out holding a fixed RTF prefix and writing goes on right after it; a
// reference to the place of the next write ends the data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <plenq/mail.h>

#include "mail/mail_detail.h"

namespace plenq {

namespace {

// Turns RTF into the compressed form and back. DecompressRtf reads the four header fields,
// compares them with the data, then either copies the stored bytes or lets Expand replay literals
// and references. CompressRtf does the reverse: it looks for matches over the dictionary prefix
// and the RTF as one text, writes the items, and fills in the header last, because the size and
// CRC depend on them. Both directions share the prefix, the window size and the CRC, so a change
// to one of these must suit both. A lenient read skips the comparisons with the header, but not
// the header's length or the reach of references.
constexpr uint32_t kLzfuMark = 0x75465A4C;  // "LZFu"
constexpr uint32_t kMelaMark = 0x414C454D;  // "MELA"
constexpr size_t kHeaderSize = 16;
// A power of two, so `& (kWindow - 1)` turns a running position into a dictionary position.
constexpr size_t kWindow = 4096;
// The 4-bit length field holds 0 to 15 and stands for 2 to 17 bytes.
constexpr size_t kMaxMatch = 17;
// The most one control byte and its eight items can write.
constexpr size_t kMaxRun = 8 * kMaxMatch;

// References point into this text by position, so changing, adding or moving one byte would make
// existing streams decode to something else.
constexpr std::string_view kInitialDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kInitialDictionary.size() == 207);

// Built byte by byte, so neither alignment nor the host's byte order matters. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void AppendLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// CRC-32 of the reflected polynomial 0xEDB88320, started at 0 and not inverted, eight bytes a
// step.
struct CrcTables {
    // t[k][i] is the CRC of byte i followed by k zero bytes, which lets eight bytes be looked up
    // separately and combined by XOR.
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k) {
                // Runs one more zero byte through the CRC of table k - 1, so the tables must be
                // filled in rising k.
                t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
            }
        }
    }
};

const CrcTables& Tables() {
    // Built on the first call; the language makes this initialization happen once even when
    // threads race for it.
    static const CrcTables tables;
    return tables;
}

std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

[[noreturn]] void Fail(const std::string& what) {
    throw FormatError("compressed RTF: " + what);
}

std::string MarkText(uint32_t mark) {
    std::string text = Hex32(mark);
    std::string letters;
    // Lowest byte first, the order in the stream: 0x75465A4C reads L, Z, F, u. One unprintable
    // byte leaves only the hex form.
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((mark >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            return text;
        }
        letters.push_back(c);
    }
    return text + " (\"" + letters + "\")";
}

// The LZFu data decoded into `buffer` behind the initial dictionary. Returns false when the
// data ends before its end mark.
bool Expand(const unsigned char* in, const unsigned char* end, std::string& buffer,
            size_t& written) {
    // The output is kept whole instead of in a ring: `w` counts from the start of the prefix, and
    // its low 12 bits are the place in the dictionary. The caller must pass a buffer that at least
    // holds the prefix.
    size_t size = buffer.size();
    char* base = buffer.data();
    size_t w = kInitialDictionary.size();
    std::memcpy(base, kInitialDictionary.data(), w);
    while (in < end) {
        // Room for a whole run is made here, so the item loop writes without checks: 8 items of 17
        // bytes are 136, plus 17 spare. `base` is fetched again because resizing may move the
        // buffer.
        if (size - w < kMaxRun + kMaxMatch) {
            buffer.resize(size * 2);
            size = buffer.size();
            base = buffer.data();
        }
        const unsigned flags = *in++;
        // Eight literals are copied at once. With fewer than eight bytes left the loop below takes
        // over and finds the end of the data.
        if (flags == 0 && end - in >= 8) {
            std::memcpy(base + w, in, 8);
            in += 8;
            w += 8;
            continue;
        }
        for (unsigned bit = 1; bit < 0x100; bit <<= 1) {
            if ((flags & bit) == 0) {
                if (in == end) {
                    written = w;
                    return false;
                }
                base[w++] = static_cast<char>(*in++);
                continue;
            }
            if (end - in < 2) {
                written = w;
                return false;
            }
            const unsigned item = static_cast<unsigned>(in[0]) << 8 | in[1];
            in += 2;
            // How far back the reference reaches, modulo the window. With w = 5000 the dictionary
            // position is 904; an offset of 4000 gives 904 - 4000 + 4096 = 1000 bytes back.
            const size_t distance = ((w & (kWindow - 1)) - (item >> 4)) & (kWindow - 1);
            if (distance == 0) {
                written = w;
                return true;
            }
            // Possible only while less than a window is filled: at w = 207 an offset of 300 gives
            // a distance of 4003, before the buffer's start. This fails for lenient callers too,
            // as there are no bytes to copy.
            if (distance > w) {
                Fail("a reference at byte " + std::to_string(w - kInitialDictionary.size()) +
                     " of the RTF reaches back to a part of the dictionary never written");
            }
            const size_t length = (item & 0xF) + 2;
            const char* from = base + w - distance;
            char* to = base + w;
            // Source and target do not overlap at this distance, so a fixed 17 bytes are copied
            // whatever the length. `w` moves by `length` alone and later items overwrite the
            // surplus.
            if (distance >= kMaxMatch) {
                std::memcpy(to, from, kMaxMatch);
            } else {
                // The source may run into bytes this same loop writes: distance 1 and length 5
                // repeat the last byte five times. A block copy would lose that.
                for (size_t i = 0; i < length; ++i) {
                    to[i] = from[i];
                }
            }
            w += length;
        }
    }
    written = w;
    return false;
}

}  // namespace

FormatError::FormatError(std::string message)
    : RunTimeError(kInvalidProcedureCall), message_(std::move(message)) {}
FormatError::~FormatError() = default;
const char* FormatError::what() const noexcept {
    return message_.c_str();
}

namespace detail {

uint32_t CompressedRtfCrc(std::string_view data) noexcept {
    const CrcTables& tables = Tables();
    const auto& t = tables.t;
    uint32_t crc = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    while (n >= 8) {
        // The CRC so far is folded into the first four bytes. The first byte has seven more behind
        // it in the step and so uses t[7], the last one t[0].
        const uint32_t lo = crc ^ ReadLe32(p);
        const uint32_t hi = ReadLe32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

}  // namespace detail

// Looks at the length and the mark only; a true result does not mean that DecompressRtf will
// accept the sizes or the CRC.
bool IsCompressedRtf(std::string_view data) noexcept {
    if (data.size() < kHeaderSize) {
        return false;
    }
    const uint32_t mark = ReadLe32(reinterpret_cast<const unsigned char*>(data.data()) + 8);
    return mark == kLzfuMark || mark == kMelaMark;
}

std::string DecompressRtf(std::string_view stream, bool lenient) {
    if (stream.size() < kHeaderSize) {
        Fail("the stream holds " + std::to_string(stream.size()) +
             " bytes, fewer than its 16-byte header");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    const uint32_t compSize = ReadLe32(bytes);
    const uint32_t rawSize = ReadLe32(bytes + 4);
    const uint32_t mark = ReadLe32(bytes + 8);
    const uint32_t crc = ReadLe32(bytes + 12);
    // Under `lenient` an unknown mark counts as LZFu, since only MELA selects the stored form.
    const bool stored = mark == kMelaMark;
    if (!stored && mark != kLzfuMark && !lenient) {
        Fail("the mark is " + MarkText(mark) + ", neither LZFu nor MELA");
    }
    // COMPSIZE counts the bytes after itself.
    const uint64_t due = stream.size() - 4;
    if (compSize != due && !lenient) {
        Fail("COMPSIZE is " + std::to_string(compSize) + ", the stream holds " +
             std::to_string(due) + " bytes after it");
    }
    const std::string_view data = stream.substr(kHeaderSize);
    if (stored) {
        if (crc != 0 && !lenient) {
            Fail("CRC is " + Hex32(crc) + ", 0 is due for an uncompressed (MELA) stream");
        }
        if (rawSize != data.size() && !lenient) {
            Fail("RAWSIZE is " + std::to_string(rawSize) +
                 ", the uncompressed (MELA) stream holds " + std::to_string(data.size()) +
                 " bytes");
        }
        // substr stops at the end of the data, so in a lenient read a RAWSIZE too large gives what
        // is there and one too small cuts the text.
        return std::string(data.substr(0, rawSize));
    }
    if (!lenient) {
        // The CRC covers everything behind the header, including the end mark and bytes after it,
        // which Expand does not read.
        const uint32_t actual = detail::CompressedRtfCrc(data);
        if (actual != crc) {
            Fail("CRC is " + Hex32(crc) + ", the data gives " + Hex32(actual));
        }
    }
    // RAWSIZE is a claim: nothing beyond what the data can produce is set aside for it (each
    // byte of data gives at most eight and a half of RTF).
    const uint64_t most = static_cast<uint64_t>(data.size()) * 9 + kMaxRun;
    // A RAWSIZE of 4,000,000,000 over 100 bytes of data sets aside 100 * 9 + 136 = 1,036 bytes.
    const size_t reserve = static_cast<size_t>(std::min<uint64_t>(rawSize, most));
    // The two extra terms are the free room Expand asks for before each run, so a correct RAWSIZE
    // never makes the buffer grow.
    std::string buffer(kInitialDictionary.size() + reserve + kMaxRun + kMaxMatch, '\0');
    size_t written = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const bool ended = Expand(in, in + data.size(), buffer, written);
    const size_t produced = written - kInitialDictionary.size();
    if (!ended && !lenient) {
        Fail("the data ends after " + std::to_string(produced) +
             " bytes of RTF without its end mark (cut short?)");
    }
    if (produced != rawSize && !lenient) {
        Fail("RAWSIZE is " + std::to_string(rawSize) + ", the data gives " +
             std::to_string(produced) + " bytes");
    }
    // `written` counts the prefix as well, so the tail has to be cut before the prefix is removed.
    buffer.resize(written);
    buffer.erase(0, kInitialDictionary.size());
    return buffer;
}

std::string CompressRtf(std::string_view rtf) {
    // Matches are searched in the dictionary prefix and the RTF together, as one text.
    const size_t start = kInitialDictionary.size();
    std::string text;
    text.reserve(start + rtf.size());
    text.append(kInitialDictionary);
    text.append(rtf);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();

    constexpr int kNone = -1;
    constexpr size_t kHashSize = 1 << 16;
    constexpr int kDepth = 512;
    // Hash chains over byte pairs: `heads` has the newest position of a pair, `previous` the next
    // older one, in a ring indexed by position modulo the window.
    std::vector<int> heads(kHashSize, kNone);
    std::vector<int> previous(kWindow, kNone);
    const auto hash = [s](size_t i) { return static_cast<size_t>(s[i]) << 8 | s[i + 1]; };
    const auto insert = [&](size_t i) {
        if (i + 1 < n) {
            const size_t h = hash(i);
            previous[i & (kWindow - 1)] = heads[h];
            heads[h] = static_cast<int>(i);
        }
    };
    // The longest match for position i (length 0 when none of two bytes or more).
    const auto longest = [&](size_t i, size_t& from) {
        size_t best = 0;
        if (i + 1 >= n) {
            return best;
        }
        const size_t limit = std::min(kMaxMatch, n - i);
        int candidate = heads[hash(i)];
        for (int step = 0; step < kDepth && candidate != kNone; ++step) {
            const size_t j = static_cast<size_t>(candidate);
            // A distance of 4,096 would have the same low 12 bits as the write position and read
            // as the end mark, so 4,095 is the furthest match. Older slots of the ring may also
            // have been reused.
            if (j >= i || i - j >= kWindow) {
                break;
            }
            size_t length = 0;
            // The match may run past i into the text being coded; Expand's byte loop reproduces
            // such overlaps.
            while (length < limit && s[j + length] == s[i + length]) {
                ++length;
            }
            // Strictly longer, so among equal matches the nearest wins.
            if (length > best) {
                best = length;
                from = j;
                if (best == limit) {
                    break;
                }
            }
            candidate = previous[j & (kWindow - 1)];
        }
        return best >= 2 ? best : 0;
    };
    for (size_t i = 0; i + 1 < start; ++i) {
        insert(i);
    }

    std::string out;
    out.reserve(kHeaderSize + rtf.size() + rtf.size() / 8 + 16);
    out.resize(kHeaderSize);
    size_t flagsAt = 0;
    unsigned bit = 0x100;
    const auto beginItem = [&](bool reference) {
        if (bit == 0x100) {
            // Kept as an index, since `out` may move as it grows. The control byte must precede
            // its items, so beginItem runs before an item's bytes are appended.
            flagsAt = out.size();
            out.push_back('\0');
            bit = 1;
        }
        if (reference) {
            out[flagsAt] = static_cast<char>(static_cast<unsigned char>(out[flagsAt]) | bit);
        }
        bit <<= 1;
    };
    const auto reference = [&](size_t from, size_t length) {
        beginItem(true);
        // Position 300 and length 5 give 300 * 16 + 3 = 0x12C3, written as 0x12, 0xC3.
        const unsigned item = static_cast<unsigned>((from & (kWindow - 1)) << 4 | (length - 2));
        out.push_back(static_cast<char>(item >> 8));
        out.push_back(static_cast<char>(item & 0xFF));
    };

    size_t i = start;
    while (i < n) {
        size_t from = 0;
        size_t length = longest(i, from);
        if (length >= 2 && length < kMaxMatch && i + 1 < n) {
            // One step of lazy matching: a literal now may let a longer match start next.
            size_t nextFrom = 0;
            // Inserted before the second search so that i + 1 can match from i, as in a run of one
            // byte. The branch below then starts at k = 1: inserting a position twice would link
            // it to itself.
            insert(i);
            const size_t next = longest(i + 1, nextFrom);
            // The literal must pay for itself: after a match of 3, the next must be at least 5.
            if (next > length + 1) {
                beginItem(false);
                out.push_back(static_cast<char>(s[i]));
                ++i;
                from = nextFrom;
                length = next;
            } else {
                reference(from, length);
                for (size_t k = 1; k < length; ++k) {
                    insert(i + k);
                }
                i += length;
                continue;
            }
        }
        if (length >= 2) {
            // Position i is not in the chains yet, either because the match was already full
            // length or because i has just moved on, so insertion starts at k = 0.
            reference(from, length);
            for (size_t k = 0; k < length; ++k) {
                insert(i + k);
            }
            i += length;
        } else {
            beginItem(false);
            out.push_back(static_cast<char>(s[i]));
            insert(i);
            ++i;
        }
    }
    // The end mark: a reference to the place of the next write.
    reference(n, 2);

    // Taken after the end mark, which the CRC covers. Empty RTF gives a control byte of 1 and the
    // reference 0x0CF0 (position 207): 19 bytes in all, COMPSIZE 15.
    const std::string_view data = std::string_view(out).substr(kHeaderSize);
    std::string header;
    AppendLe32(header, static_cast<uint32_t>(out.size() - 4));
    AppendLe32(header, static_cast<uint32_t>(rtf.size()));
    AppendLe32(header, kLzfuMark);
    AppendLe32(header, detail::CompressedRtfCrc(data));
    out.replace(0, kHeaderSize, header);
    return out;
}

}  // namespace plenq
