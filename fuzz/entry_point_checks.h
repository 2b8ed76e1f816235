// What the fuzz programs check for one input of each entry point of the portable core. The
// checks go beyond "no crash": each result is held to properties that every input must keep.
// A failed check throws CheckFailure, which ends a fuzz program with the input saved; the
// regression tests replay saved inputs through the same functions.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include <plenq/barcode.h>
#include <plenq/settings.h>

#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "converter/code_lists.h"
#include "converter/conversion_state.h"
#include "converter/convert_rtf.h"
#include "converter/output_bound.h"
#include "plaintext/plain_text.h"
#include "settings/ini_file_engine.h"

namespace plenq::fuzz {

class CheckFailure : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

#define PLENQ_FUZZ_CHECK(condition)                                                        \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            throw ::plenq::fuzz::CheckFailure(std::string(__FILE__ ":") +                  \
                                              std::to_string(__LINE__) + ": " #condition); \
        }                                                                                  \
    } while (0)

// ---- converter ----

// The HTML of a document is at most this many characters per character of the RTF, plus
// kHtmlBase of slack for the smallest inputs (converter/output_bound.h says where the figure
// comes from).
constexpr size_t kHtmlPerRtfCharacter = converter::kMaxHtmlPerRtfCharacter;
constexpr size_t kHtmlBase = 64;
// Code-list steps allowed for a document: a few per character, with room for the costs that
// short documents pay once (a list moving between its short and long forms).
constexpr uint64_t kStepsPerRtfCharacter = 16;
constexpr uint64_t kStepsPerShortDocumentCharacter = 128;
constexpr size_t kShortDocument = 32 * 1024;
constexpr uint64_t kStepsBase = 1024;

constexpr uint64_t StepLimit(size_t size) {
    return kStepsPerRtfCharacter * size +
           kStepsPerShortDocumentCharacter * std::min(size, kShortDocument) + kStepsBase;
}

struct Conversion {
    std::u16string html;
    int error = 0;  // run-time error number, 0 when the conversion gave a result

    bool operator==(const Conversion&) const = default;
};

// A conversion through the internal entry point, its code-list work held to StepLimit; with
// `limited` false, through the public one, which takes no limit.
inline Conversion Convert(std::u16string_view rtf, std::u16string_view options, bool limited) {
    converter::ConversionControl control;
    control.codeListStepLimit = StepLimit(rtf.size());
    Conversion c;
    try {
        c.html = limited ? converter::ConvertRTF(rtf, options, control) : ConvertRTF(rtf, options);
    } catch (const RunTimeError& e) {
        c.error = e.number();
    } catch (const converter::CodeListWorkExceeded&) {
        throw CheckFailure("code-list work beyond its bound: grows faster than the document");
    }
    return c;
}

inline Conversion ConvertOnFreshThread(std::u16string_view rtf, std::u16string_view options) {
    Conversion c;
    std::optional<CheckFailure> failure;
    std::thread t([&] {
        try {
            c = Convert(rtf, options, true);
        } catch (const CheckFailure& f) {
            failure = f;
        }
    });
    t.join();
    if (failure) {
        throw *failure;
    }
    return c;
}

// Options from the first bytes of a fuzz input: a first byte below 0x10 is a set of flags
// (+CR, -FF, -ESC, and +F= with the next byte as its number); 0x10 takes the next byte as the
// length of an options text that follows. Any other first byte starts the document itself,
// so RTF files serve as inputs unchanged.
inline std::u16string TakeOptions(std::string_view& data) {
    if (data.empty() || static_cast<uint8_t>(data[0]) > 0x10) {
        return {};
    }
    const uint8_t first = static_cast<uint8_t>(data[0]);
    data.remove_prefix(1);
    if (first == 0x10) {
        const size_t n = data.empty() ? 0 : static_cast<uint8_t>(data[0]) % 32;
        data.remove_prefix(data.empty() ? 0 : 1);
        const std::string_view text = data.substr(0, n);
        data.remove_prefix(text.size());
        return DecodeWindows1252(text);
    }
    std::u16string options;
    if (first & 1) {
        options += u"+CR";
    }
    if (first & 2) {
        options += u"-FF";
    }
    if (first & 4) {
        options += u"-ESC";
    }
    if ((first & 8) && !data.empty()) {
        options += u"+F=";
        options += DecodeWindows1252(std::to_string(static_cast<uint8_t>(data[0]) % 12));
        data.remove_prefix(1);
    }
    return options;
}

// A document written as a piece repeated: input (after the options) that starts with 0x11 reads
// as 0x11 PREFIX 0x11 PIECE 0x11 REST, and the document is PREFIX, PIECE repeated until the
// document holds about kRepeatedLength characters, then REST (a missing part is empty). Short
// inputs can then reach the lengths where work that grows faster than the document shows:
// with one step per open code for every repetition, a piece of up to 30 characters or so
// passes StepLimit.
constexpr size_t kRepeatedLength = 128 * 1024;

template <class Unit>
std::basic_string<Unit> ExpandRepetition(std::basic_string_view<Unit> data) {
    constexpr Unit kMark = 0x11;
    if (data.empty() || data[0] != kMark) {
        return std::basic_string<Unit>(data);
    }
    data.remove_prefix(1);
    auto take = [&data]() {
        const size_t end = std::min(data.find(kMark), data.size());
        const std::basic_string_view<Unit> part = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        return part;
    };
    const std::basic_string_view<Unit> prefix = take();
    const std::basic_string_view<Unit> piece = take();
    const std::basic_string_view<Unit> rest = data;
    std::basic_string<Unit> document(prefix);
    if (!piece.empty()) {
        const size_t times = std::max<size_t>(1, kRepeatedLength / piece.size());
        document.reserve(prefix.size() + times * piece.size() + rest.size());
        for (size_t k = 0; k < times; ++k) {
            document.append(piece);
        }
    }
    document.append(rest);
    return document;
}

inline bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// One conversion: both entry points agree, the result is HTML within the size bound or a
// run-time error the converter may raise, the code lists worked in linear time, and a
// conversion that follows on the same thread gives what a fresh thread gives.
inline Conversion CheckConversion(std::u16string_view rtf, std::u16string_view options,
                                  bool inputHasSurrogates) {
    const Conversion viewed = Convert(rtf, options, true);
    const Conversion unlimited = Convert(rtf, options, false);
    PLENQ_FUZZ_CHECK(viewed == unlimited);
    const int e = viewed.error;
    PLENQ_FUZZ_CHECK(e == 0 || e == kInvalidProcedureCall || e == kOverflow ||
                     e == kSubscriptOutOfRange || e == kTypeMismatch);
    PLENQ_FUZZ_CHECK(viewed.html.size() <= kHtmlPerRtfCharacter * rtf.size() + kHtmlBase);
    if (!inputHasSurrogates) {
        for (const char16_t c : viewed.html) {
            PLENQ_FUZZ_CHECK(!IsSurrogate(c));
        }
    }
    // Nothing of this conversion, failed or not, may show in the next one. The probe is the
    // document's first half, which reaches a different point of the state.
    if (e != 0 || (rtf.size() % 8) == 0) {
        const std::u16string_view probe = rtf.substr(0, rtf.size() / 2);
        PLENQ_FUZZ_CHECK(Convert(probe, u"", true) == ConvertOnFreshThread(probe, u""));
    }
    return viewed;
}

struct ByteConversion {
    std::string html;
    int error = 0;
};

template <typename Run>
ByteConversion ConvertBytes(Run&& run) {
    ByteConversion c;
    try {
        c.html = run();
    } catch (const RunTimeError& e) {
        c.error = e.number();
    }
    return c;
}

// ConvertRTF on bytes read as Windows-1252, as the command-line tool reads files, and the byte
// and UTF-8 entry points on the same bytes.
inline void CheckConvertRtfBytes(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::u16string options = TakeOptions(input);
    const std::string document = ExpandRepetition(input);
    const std::string_view bytes = document;
    const Conversion wide = CheckConversion(DecodeWindows1252(bytes), options, false);
    // A conversion that fails is one the streamed form converts whole before handing out any
    // of it: the look for errors ahead reads the text as the tokenizer does.
    if (wide.error != 0) {
        std::optional<HtmlOptions> parsed;
        try {
            parsed = ParseHtmlOptions(EncodeUtf8(options));
        } catch (const RunTimeError&) {
        }
        PLENQ_FUZZ_CHECK(!parsed || converter::ConvertsWholeFirst(bytes, *parsed));
    }
    // The byte entry point gives the same HTML as UTF-8, with the options as text and as a
    // structure, on one thread or several.
    const std::string optionsUtf8 = EncodeUtf8(options);
    const ByteConversion text = ConvertBytes([&] { return ConvertRtfToHtml(bytes, optionsUtf8); });
    PLENQ_FUZZ_CHECK(text.error == wide.error);
    PLENQ_FUZZ_CHECK(text.error != 0 || text.html == EncodeUtf8(wide.html));
    const ByteConversion structured = ConvertBytes([&] {
        HtmlOptions o = ParseHtmlOptions(optionsUtf8);
        o.threads = 1 + static_cast<unsigned>(size % 4);
        return ConvertRtfToHtml(bytes, o);
    });
    PLENQ_FUZZ_CHECK(structured.error == wide.error);
    PLENQ_FUZZ_CHECK(structured.error != 0 || structured.html == text.html);
    // The UTF-8 entry point reads the same bytes as UTF-8, as the UTF-16 one reads them decoded.
    const ByteConversion utf8 =
        ConvertBytes([&] { return ConvertRtfToHtmlFromUtf8(bytes, optionsUtf8); });
    const Conversion decoded = Convert(DecodeUtf8(bytes), options, true);
    PLENQ_FUZZ_CHECK(utf8.error == decoded.error);
    PLENQ_FUZZ_CHECK(utf8.error != 0 || utf8.html == EncodeUtf8(decoded.html));
}

// ConvertRTF on UTF-16 code units as a host passes them, lone surrogates included: a byte
// below 0xF0 is the unit of that value, and 0xF0 to 0xFF take the next two bytes as one unit.
inline void CheckConvertRtfUtf16(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string options = TakeOptions(bytes);
    std::u16string rtf;
    rtf.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b < 0xF0 || i + 2 >= bytes.size()) {
            rtf.push_back(b);
            continue;
        }
        rtf.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i + 1]) |
                                            static_cast<uint8_t>(bytes[i + 2]) << 8));
        i += 2;
    }
    CheckConversion(ExpandRepetition(std::u16string_view(rtf)), options, true);
}

// ---- plain text ----

inline std::u16string_view WithoutEndSpaces(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == u' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Collects the pieces that the streamed plain-text entry points hand over.
class CollectingSink : public Sink {
  public:
    void Write(std::string_view piece) override { text.append(piece); }
    std::string text;
};

// The portable reader on bytes read as Windows-1252 and, for inputs that start with 0xFF, on
// UTF-16 code units (two bytes each): it never fails, reads the same twice, gives at most a
// few dozen characters per character of the document, and RTF_TO_TXT's text is its text
// without end spaces. The byte and UTF-8 entry points, whole and in pieces, give that text
// as UTF-8.
inline void CheckPlainText(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool wide = size > 0 && data[0] == 0xFF;
    std::u16string document;
    if (wide) {
        for (size_t i = 1; i + 1 < size; i += 2) {
            document.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        }
    } else {
        document = DecodeWindows1252(bytes);
    }
    const std::u16string text = ReadRtfPlainText(document);
    PLENQ_FUZZ_CHECK(ReadRtfPlainText(document) == text);
    // Nested table rows completed cell by cell are the most a character can give (below 17).
    PLENQ_FUZZ_CHECK(text.size() <= 32 * document.size() + 64);
#ifndef _WIN32
    const std::u16string extracted = ExtractPlainText(document);
    PLENQ_FUZZ_CHECK(extracted == WithoutEndSpaces(text));
    if (wide) {
        return;
    }
    const std::string utf8 = ExtractPlainText(bytes);
    PLENQ_FUZZ_CHECK(utf8 == EncodeUtf8(extracted));
    CollectingSink pieces;
    ExtractPlainText(bytes, pieces);
    PLENQ_FUZZ_CHECK(pieces.text == utf8);
    const std::string fromUtf8 = ExtractPlainTextFromUtf8(bytes);
    PLENQ_FUZZ_CHECK(fromUtf8 == EncodeUtf8(ExtractPlainText(DecodeUtf8(bytes))));
    CollectingSink utf8Pieces;
    ExtractPlainTextFromUtf8(bytes, utf8Pieces);
    PLENQ_FUZZ_CHECK(utf8Pieces.text == fromUtf8);
#endif
}

// ---- Code 128 ----

// Decodes font text back to the data it encodes; nothing when it is not a well-formed symbol
// (start, data, modulo-103 check, stop).
inline std::optional<std::u16string> DecodeCode128(std::u16string_view font) {
    auto value = [](char16_t c) -> int {
        if (c >= 32 && c <= 126) {
            return c - 32;
        }
        if (c >= 195 && c <= 206) {
            return c - 100;
        }
        return -1;
    };
    if (font.size() < 3 || value(font.back()) != 106) {
        return std::nullopt;
    }
    std::vector<int> values;
    for (const char16_t c : font.substr(0, font.size() - 1)) {
        const int v = value(c);
        if (v < 0) {
            return std::nullopt;
        }
        values.push_back(v);
    }
    const int check = values.back();
    values.pop_back();
    int64_t sum = values[0];
    for (size_t k = 1; k < values.size(); ++k) {
        sum += static_cast<int64_t>(k) * values[k];
    }
    if (sum % 103 != check || (values[0] != 104 && values[0] != 105)) {
        return std::nullopt;
    }
    std::u16string text;
    bool setC = values[0] == 105;
    for (size_t k = 1; k < values.size(); ++k) {
        const int v = values[k];
        if (setC) {
            if (v == 100) {
                setC = false;
            } else if (v < 100) {
                text.push_back(static_cast<char16_t>(u'0' + v / 10));
                text.push_back(static_cast<char16_t>(u'0' + v % 10));
            } else {
                return std::nullopt;
            }
        } else if (v == 99) {
            setC = true;
        } else if (v <= 94) {
            text.push_back(static_cast<char16_t>(v + 32));
        } else if (v == 98) {
            text.push_back(198);
        } else {
            return std::nullopt;
        }
    }
    return text;
}

// The encoder on text mostly of the characters it accepts: valid text gives a symbol that
// decodes back to it, anything else an empty result; the 16-bit limits are the only error.
inline void CheckCode128(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == 0xFF && i + 2 < size) {
            text.push_back(static_cast<char16_t>(data[i + 1] | data[i + 2] << 8));
            i += 2;
        } else if (b >= 0x80) {
            text.push_back(static_cast<char16_t>(u'0' + b % 10));  // digit runs are the work
        } else {
            text.push_back(b);
        }
    }
    // Each character counts by its Windows-1252 code; one the code page lacks becomes "?".
    std::u16string expected;
    bool valid = !text.empty();
    for (const char16_t c : text) {
        const int b = Windows1252Byte(c);
        const int code = b < 0 ? '?' : b;
        valid = valid && ((code >= 32 && code <= 126) || code == 198);
        expected.push_back(static_cast<char16_t>(code));
    }
    std::u16string font;
    try {
        font = EncodeCode128(text);
    } catch (const RunTimeError& e) {
        PLENQ_FUZZ_CHECK(e.number() == kOverflow);
        // Outputs up to 328 characters before the check character cannot overflow.
        PLENQ_FUZZ_CHECK(valid && text.size() > 300);
        return;
    }
    if (!valid) {
        PLENQ_FUZZ_CHECK(font.empty());
        return;
    }
    const std::optional<std::u16string> decoded = DecodeCode128(font);
    PLENQ_FUZZ_CHECK(decoded.has_value());
    PLENQ_FUZZ_CHECK(*decoded == expected);
}

// ---- INI settings ----

// Takes numbers and texts off the front of a fuzz input.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A number from 0 to max.
    uint32_t Number(uint32_t max) { return Byte() % (max + 1); }
    // A text of up to `max` bytes, its length given by the byte in front of it.
    std::string Text(size_t max) {
        const size_t n = std::min<size_t>({Byte() % (max + 1), size_ - std::min(at_, size_)});
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }
    // The rest of the input, or its first `max` bytes when the byte in front says so.
    std::string Block(size_t max) {
        const size_t want = (static_cast<size_t>(Byte()) << 8 | Byte()) % (max + 1);
        const size_t n = std::min(want, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A scratch folder of this process for the INI files, in memory where the system has one
// (every write makes and renames a file).
inline const std::string& ScratchFolder() {
    // Kept to the end of the process, for the cleanup that runs at its exit.
    static const std::string* folder = [] {
        std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        name += "/plenq-fuzz-ini.XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        const std::string* made = new std::string(name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return made;
    }();
    return *folder;
}

// A name or value of letters and digits, which every INI reading keeps as it is.
inline std::string PlainText(ByteReader& in, size_t max) {
    std::string s = in.Text(max);
    for (char& c : s) {
        const uint8_t b = static_cast<uint8_t>(c);
        c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[b % 62];
    }
    return s.empty() ? std::string("k") : s;
}

inline std::optional<std::string> AnyText(ByteReader& in) {
    if (in.Number(7) == 0) {
        return std::nullopt;
    }
    return in.Text(24);
}

inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The engine on fuzzed file content, then a sequence of reads, writes, deletions and listings:
// every read fills the buffer within its size, ends it with NUL and returns the count; a plain
// name written with a plain value reads back that value, in any letter case, and shows in the
// listings; a deleted key or section reads as missing.
// A deletion removes the first section or key of the name; a file may hold the same name
// again further on, which the next deletion removes. Deleting in turn must end with the name
// gone, within as many deletions as the file can hold names.
template <class Delete, class Gone>
bool DeletedInTurn(Delete deleteFirst, Gone gone) {
    for (int i = 0; i < 4096; ++i) {
        if (!deleteFirst()) {
            return i == 0;  // a refused first deletion promises nothing
        }
        if (gone()) {
            return true;
        }
    }
    return false;
}

inline void CheckIniSettings(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const std::string file = ScratchFolder() + "/settings.ini";
    {
        const std::string content = in.Block(4096);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f == nullptr) {
            std::perror("fopen");
            std::abort();
        }
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    auto read = [&](ini::NullableBytes section, ini::NullableBytes key, ini::NullableBytes dflt,
                    uint32_t bufferSize) {
        std::vector<char> buffer(bufferSize + 8, '\x7f');
        const uint32_t n = ini::ReadString(section, key, dflt, buffer.data(), bufferSize, file);
        for (size_t i = bufferSize; i < buffer.size(); ++i) {
            PLENQ_FUZZ_CHECK(buffer[i] == '\x7f');  // nothing written beyond the size
        }
        if (bufferSize == 0) {
            PLENQ_FUZZ_CHECK(n == 0);
            return std::string();
        }
        PLENQ_FUZZ_CHECK(n < bufferSize);
        PLENQ_FUZZ_CHECK(buffer[n] == '\0');
        return std::string(buffer.data(), n);
    };
    auto listed = [&](ini::NullableBytes section, const std::string& name) {
        const std::string list = read(section, std::nullopt, std::string_view("-"), 16384);
        // A key list whose first name is empty reads as no list and gives the default. Such a
        // key exists when a read of the empty name differs from one of two defaults (its value
        // may be either of them).
        if (section.has_value() && list == "-" &&
            (read(section, std::string_view(), std::string_view("\x01"), 1024) != "\x01" ||
             read(section, std::string_view(), std::string_view("\x02"), 1024) != "\x02")) {
            return true;
        }
        size_t at = 0;
        while (at < list.size()) {
            const size_t end = list.find('\0', at);
            const std::string_view item(list.data() + at,
                                        (end == std::string::npos ? list.size() : end) - at);
            if (SameNameIgnoringCase(item, name)) {
                return true;
            }
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
        return false;
    };
    // A few dozen operations per input: each one reads or writes the whole file.
    for (int operations = 0; operations < 48 && !in.Empty(); ++operations) {
        switch (in.Number(5)) {
            case 0: {  // any read
                const auto section = AnyText(in);
                const auto key = AnyText(in);
                const auto dflt = AnyText(in);
                read(section, key, dflt, in.Number(40));
                break;
            }
            case 1: {  // any write
                const auto section = AnyText(in);
                const auto key = AnyText(in);
                const auto value = AnyText(in);
                ini::WriteString(section, key, value, file);
                break;
            }
            case 2: {  // plain write, read back
                const std::string section = PlainText(in, 12);
                const std::string key = PlainText(in, 12);
                const std::string value = PlainText(in, 40);
                if (!ini::WriteString(section, key, value, file)) {
                    break;
                }
                PLENQ_FUZZ_CHECK(read(section, key, std::string_view("-"), 1024) == value);
                std::string upper = key;
                for (char& c : upper) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                PLENQ_FUZZ_CHECK(read(section, upper, std::string_view("-"), 1024) == value);
                PLENQ_FUZZ_CHECK(listed(std::nullopt, section));
                PLENQ_FUZZ_CHECK(listed(section, key));
                break;
            }
            case 3: {  // delete a key
                const std::string section = PlainText(in, 12);
                const std::string key = PlainText(in, 12);
                PLENQ_FUZZ_CHECK(DeletedInTurn(
                    [&] { return ini::WriteString(section, key, std::nullopt, file); },
                    [&] { return read(section, key, std::string_view("gone"), 1024) == "gone"; }));
                break;
            }
            case 4: {  // delete a section
                const std::string section = PlainText(in, 12);
                const std::string key = PlainText(in, 12);
                PLENQ_FUZZ_CHECK(DeletedInTurn(
                    [&] { return ini::WriteString(section, std::nullopt, std::nullopt, file); },
                    [&] { return read(section, key, std::string_view("gone"), 1024) == "gone"; }));
                break;
            }
            default: {  // the UTF-16 entry points of LeseINI and SchreibeINI
                const std::u16string section = DecodeWindows1252(in.Text(12));
                const std::u16string key = DecodeWindows1252(in.Text(12));
                const std::u16string value = DecodeWindows1252(in.Block(2000));
                const std::u16string fileName = DecodeWindows1252(file);
                WriteIniSetting(fileName, section, key, value);
                const std::u16string got = ReadIniSetting(fileName, section, key, u"default");
                PLENQ_FUZZ_CHECK(got.size() <= 1023);
                PLENQ_FUZZ_CHECK(got.find(u'\0') == std::u16string::npos);
                break;
            }
        }
    }
}

// ---- the command-line tool's input decoding ----

// Files are read as Windows-1252 and options as UTF-8; the output is written as UTF-8 in
// pieces. Decoding Windows-1252 keeps every byte (it encodes back to the same bytes), UTF-8
// decoding never gives a lone surrogate and is stable under a second round, and UTF-8 written
// in pieces that keep surrogate pairs together equals UTF-8 written at once.
inline void CheckTextDecoding(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string ansi = DecodeWindows1252(bytes);
    PLENQ_FUZZ_CHECK(ansi.size() == bytes.size());
    PLENQ_FUZZ_CHECK(EncodeWindows1252(ansi) == bytes);

    const std::u16string text = DecodeUtf8(bytes);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF) {
            PLENQ_FUZZ_CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
            ++i;
        } else {
            PLENQ_FUZZ_CHECK(!IsSurrogate(text[i]));
        }
    }
    const std::string utf8 = EncodeUtf8(text);
    PLENQ_FUZZ_CHECK(DecodeUtf8(utf8) == text);

    // The bytes as UTF-16 units, lone surrogates and all, written whole and in pieces.
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    const std::string whole = EncodeUtf8(units);
    std::string pieces;
    const size_t piece = 1 + (size > 0 ? data[0] % 7 : 0);
    for (size_t at = 0; at < units.size();) {
        size_t n = std::min(piece, units.size() - at);
        if (at + n < units.size() && units[at + n - 1] >= 0xD800 && units[at + n - 1] <= 0xDBFF &&
            units[at + n] >= 0xDC00 && units[at + n] <= 0xDFFF) {
            ++n;
        }
        AppendUtf8(pieces, std::u16string_view(units).substr(at, n));
        at += n;
    }
    PLENQ_FUZZ_CHECK(pieces == whole);
    const std::u16string back = DecodeUtf8(whole);
    PLENQ_FUZZ_CHECK(back.size() == units.size());
}

}  // namespace plenq::fuzz
