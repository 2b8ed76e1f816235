// Outlook message files: a compound file whose storages hold a message's properties, one
// stream per variable-length property (__substg1.0_IIIITTTT, the property's id and type in
// hexadecimal) and the fixed-length ones in __properties_version1.0. Attachments are storages
// __attach_version1.0_#N; an attached message is the storage __substg1.0_3701000D in one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <plenq/mail.h>
#include <plenq/plaintext.h>

#include "mail/compound_file.h"
#include "mail/mail_detail.h"

namespace plenq {

namespace {

using detail::CompoundFile;

// Attached messages nest this deep at most.
constexpr int kMaxDepth = 32;

// The property's id is in the upper 16 bits and its type in the lower: 0x3FFD0003 is id 0x3FFD
// with type 0x0003, the 32-bit integer that LongProperty reads.
constexpr uint32_t kTagMessageCodePage = 0x3FFD0003;
constexpr uint32_t kTagInternetCodePage = 0x3FDE0003;
constexpr uint32_t kTagMessageLocale = 0x3FF10003;

// The ANSI code page of a Windows locale (LCID), by its primary language.
int LocaleCodePage(uint32_t lcid) {
    // The low ten bits are the primary language, the rest the regional variant: 0x0411 & 0x3FF is
    // 0x11, so the result is 932.
    switch (lcid & 0x3FF) {
        case 0x11:  // Japanese
            return 932;
        case 0x12:  // Korean
            return 949;
        case 0x04:  // Chinese: traditional in Taiwan, Hong Kong and Macau
            // Here the language alone does not settle the page, so the full LCID is compared:
            // 0x0404 gives 950, 0x0804 gives 936.
            return lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404 ? 950 : 936;
        case 0x02:
        case 0x19:
        case 0x22:
        case 0x23:
        case 0x2F:
        case 0x3F:
        case 0x40:
        case 0x44:
            return 1251;
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x18:
        case 0x1A:
        case 0x1B:
        case 0x1C:
        case 0x24:
            return 1250;
        case 0x08:
            return 1253;
        case 0x1F:
        case 0x2C:
        case 0x43:
            return 1254;
        case 0x0D:
            return 1255;
        case 0x01:
        case 0x20:
        case 0x29:
            return 1256;
        case 0x25:
        case 0x26:
        case 0x27:
            return 1257;
        case 0x2A:
            return 1258;
        case 0x1E:
            return 874;
        default:
            return 1252;
    }
}

// The Windows code page that holds the characters of an internet code page (ISO-2022-JP and
// EUC-JP mail is kept in Shift-JIS, ISO-8859-1 in Windows-1252, ...).
int WindowsPageOfInternetPage(uint32_t page) {
    switch (page) {
        case 50220:
        case 50221:
        case 50222:
        case 51932:
        case 20932:
            return 932;
        case 51949:
        case 50225:
            return 949;
        case 52936:
        case 936:
        case 54936:
        case 51936:
        case 20936:
            return 936;
        case 950:
        case 51950:
        case 10002:
            return 950;
        case 20866:
        case 21866:
        case 28595:
            return 1251;
        case 28592:
            return 1250;
        case 28597:
            return 1253;
        case 28599:
            return 1254;
        case 28591:
        case 20127:
        case 28605:
            return 1252;
        default:
            // Other pages, among them the Windows pages and 65001, come back unchanged and may be
            // unsupported, so callers test the result with KnownCodePage.
            return static_cast<int>(page);
    }
}

// The name's ASCII letters in upper case.
std::string Upper(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

// The entries of one storage that a message reader looks at.
struct Storage {
    // Held by reference: the compound file must outlive this object.
    const CompoundFile& file;
    // Sorted by the constructor and to be kept so, since Find searches it by halves.
    std::vector<std::pair<std::string, uint32_t>> entries;  // upper-case name, index

    Storage(const CompoundFile& compound, uint32_t index) : file(compound) {
        for (uint32_t child : compound.Children(index)) {
            entries.emplace_back(Upper(compound.Entries()[child].name), child);
        }
        // Equal names are ordered by index, so Find meets the lowest index first.
        std::sort(entries.begin(), entries.end());
    }

    // `upperName` must be in upper case, like the stored names. If the first entry of that name
    // has another type the result is empty; later duplicates are not tried.
    std::optional<uint32_t> Find(std::string_view upperName, CompoundFile::Type type) const {
        const auto it = std::lower_bound(entries.begin(), entries.end(), upperName,
                                         [](const std::pair<std::string, uint32_t>& e,
                                            std::string_view n) { return e.first < n; });
        if (it != entries.end() && it->first == upperName) {
            const CompoundFile::Type found = file.Entries()[it->second].type;
            if (found == type) {
                return it->second;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> Stream(std::string_view upperName) const {
        if (const auto index = Find(upperName, CompoundFile::Type::kStream)) {
            return file.ReadStream(*index);
        }
        return std::nullopt;
    }
};

// The prefix is in upper case to match the names in Storage, not the spelling in the file. Zero
// padding matters: tag 0x0037001F gives "__SUBSTG1.0_0037001F", 20 characters and a NUL, well
// within the buffer.
std::string PropertyName(uint32_t tag) {
    char name[32];
    std::snprintf(name, sizeof name, "__SUBSTG1.0_%08X", tag);
    return name;
}

// A PT_LONG property of the properties stream (its header `headerSize` bytes long).
std::optional<uint32_t> LongProperty(std::string_view properties, size_t headerSize, uint32_t tag) {
    // Entries are 16 bytes, with the tag in bytes 0 to 3 and the value in bytes 8 to 11, both
    // little-endian. An incomplete last entry is ignored, a stream shorter than its header yields
    // nothing, and the first match wins.
    for (size_t at = headerSize; at + 16 <= properties.size(); at += 16) {
        const auto byte = [&](size_t i) {
            // Going through unsigned char stops a byte of 0x80 or more from being sign-extended
            // and spoiling the bytes combined with it.
            return static_cast<uint32_t>(static_cast<unsigned char>(properties[at + i]));
        };
        const uint32_t found = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if (found == tag) {
            return byte(8) | byte(9) << 8 | byte(10) << 16 | byte(11) << 24;
        }
    }
    return std::nullopt;
}

// A string property, PT_UNICODE or else PT_STRING8 in `codePage`, as UTF-8.
std::optional<std::string> StringProperty(const Storage& storage, uint32_t id, int codePage) {
    // The Unicode form wins whenever its stream exists, even an empty one; `codePage` matters just
    // for the 8-bit form.
    if (auto unicode = storage.Stream(PropertyName(id << 16 | 0x001F))) {
        std::string_view bytes = *unicode;
        // The stream may carry its terminating NUL.
        while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) {
            bytes.remove_suffix(2);
        }
        return detail::Utf16LeToUtf8(bytes);
    }
    if (auto ansi = storage.Stream(PropertyName(id << 16 | 0x001E))) {
        std::string_view bytes = *ansi;
        while (!bytes.empty() && bytes.back() == 0) {
            bytes.remove_suffix(1);
        }
        return detail::CodePageToUtf8(bytes, codePage);
    }
    return std::nullopt;
}

// ByteDecoder reads an unknown page as 1252 without complaint, so this test is what lets Read pass
// over an unsupported page and try the next source.
bool KnownCodePage(uint32_t page) {
    return page == 1252 || page == 65001 || detail::FindSingleBytePage(static_cast<int>(page)) ||
           detail::FindDoubleBytePage(static_cast<int>(page));
}

// Reads one message storage into a MessageBody and calls itself for attached messages. It keeps
// references to the file and the options, so both must outlive it.
class MessageReader {
  public:
    MessageReader(const CompoundFile& file, const MessageOptions& options)
        : file_(file), options_(options) {}

    // `headerSize` is the length of the header before the property entries: 32 for the outermost
    // message, 24 for an attached one. A wrong size would misalign the 16-byte entries and the
    // code pages would not be found. `depth` is 0 for the outermost message.
    MessageBody Read(uint32_t storageIndex, size_t headerSize, int depth) {
        MessageBody body;
        const Storage storage(file_, storageIndex);
        const std::optional<std::string> properties = storage.Stream("__PROPERTIES_VERSION1.0");
        // Only the outermost storage is refused for having no properties; an attached message
        // without them gives an empty body, so it does not spoil the message around it.
        if (depth == 0 && !properties && !HasProperties(storage)) {
            throw FormatError("Outlook message: the compound file holds no message properties");
        }
        // 8-bit strings are in the message's code page; without one, in the ANSI code page
        // of its locale, else in the Windows page of its internet code page (which a sender
        // of UTF-8 mail can give while the strings are ANSI: the locale goes first).
        int stringPage = 1252;
        // Zero means no usable internet code page. It is kept apart from `stringPage` because the
        // HTML body prefers it: with locale 0x0411 and internet page 65001 and no message page,
        // the subject is read as 932 and the HTML as UTF-8.
        int internetPage = 0;
        if (properties) {
            const auto message = LongProperty(*properties, headerSize, kTagMessageCodePage);
            const auto internet = LongProperty(*properties, headerSize, kTagInternetCodePage);
            const auto locale = LongProperty(*properties, headerSize, kTagMessageLocale);
            if (internet && KnownCodePage(WindowsPageOfInternetPage(*internet))) {
                internetPage = WindowsPageOfInternetPage(*internet);
            }
            if (message && KnownCodePage(*message)) {
                stringPage = static_cast<int>(*message);
            } else if (locale) {
                // Needs no KnownCodePage test, as LocaleCodePage falls back to 1252 for languages
                // it does not list.
                stringPage = LocaleCodePage(*locale);
            } else if (internet && KnownCodePage(WindowsPageOfInternetPage(*internet))) {
                stringPage = WindowsPageOfInternetPage(*internet);
            }
        }
        if (auto subject = StringProperty(storage, 0x0037, stringPage)) {
            body.subject = std::move(*subject);
        }
        // Fetched before the other bodies because its presence decides the `textOnly` shortcut
        // and, further down, where `body.text` comes from.
        std::optional<std::string> plain = StringProperty(storage, 0x1000, stringPage);

        // With plain text at hand the RTF is not even decompressed, and the kind set here also
        // skips the HTML below. Without plain text, `textOnly` has no effect and the other bodies
        // are read as usual.
        if (options_.textOnly && plain) {
            body.kind = BodyKind::kText;
        } else if (auto compressed = storage.Stream(PropertyName(0x10090102))) {
            body.rtf = DecompressRtf(*compressed, options_.lenient);
            Deencapsulated found = Deencapsulate(body.rtf);
            switch (found.kind) {
                case Encapsulation::kHtml:
                    body.kind = BodyKind::kEncapsulatedHtml;
                    body.html = std::move(found.content);
                    break;
                case Encapsulation::kText:
                    body.kind = BodyKind::kEncapsulatedText;
                    // The message's own plain text takes precedence over the text recovered from
                    // the RTF, though the kind still reports the encapsulation.
                    if (!plain) {
                        plain = std::move(found.content);
                    }
                    break;
                case Encapsulation::kNone:
                    body.kind = BodyKind::kRtf;
                    break;
            }
        }
        // Reached with kNone when there was no RTF stream and the shortcut was not taken. A
        // message with RTF therefore never has its HTML property read, even if the RTF
        // encapsulates nothing.
        if (body.kind == BodyKind::kNone) {
            // Type 0x0102 is binary: the HTML as raw bytes, to be decoded here. The branch after
            // it takes the same property stored as a string.
            std::optional<std::string> html = storage.Stream(PropertyName(0x10130102));
            if (html) {
                body.html =
                    detail::CodePageToUtf8(*html, internetPage != 0 ? internetPage : stringPage);
                body.kind = BodyKind::kHtml;
            } else if (auto htmlText = StringProperty(
                           storage, 0x1013, internetPage != 0 ? internetPage : stringPage)) {
                body.html = std::move(*htmlText);
                body.kind = BodyKind::kHtml;
            } else if (plain) {
                body.kind = BodyKind::kText;
            }
        }
        if (plain) {
            body.text = std::move(*plain);
        } else if (!body.rtf.empty()) {
            // RTF goes before HTML, so for encapsulated HTML the text comes from the RTF and not
            // from `body.html`; HtmlToText serves messages with no RTF.
            body.text = ExtractPlainText(body.rtf);
        } else if (!body.html.empty()) {
            body.text = detail::HtmlToText(body.html);
        }

        if (options_.embedded) {
            // Bounds the recursion, which a file's nesting would otherwise control. The test
            // precedes the search for attachments, so a message at depth 32 raises the error even
            // if it has none, and the whole read fails.
            if (depth >= kMaxDepth) {
                throw FormatError("Outlook message: attached messages nest deeper than " +
                                  std::to_string(kMaxDepth) + " levels");
            }
            // Entries are sorted, so `embedded` follows the order of the attachments' storage
            // names.
            for (const auto& [name, index] : storage.entries) {
                if (name.rfind("__ATTACH_VERSION1.0_#", 0) != 0 ||
                    file_.Entries()[index].type != CompoundFile::Type::kStorage) {
                    continue;
                }
                const Storage attachment(file_, index);
                // Attachments without this storage, such as ordinary files, are passed over and
                // leave no trace in the result.
                if (const auto inner =
                        attachment.Find("__SUBSTG1.0_3701000D", CompoundFile::Type::kStorage)) {
                    body.embedded.push_back(Read(*inner, 24, depth + 1));
                }
            }
        }
        return body;
    }

  private:
    // Lets a file without a properties stream still be read if it has at least one property entry;
    // the code pages then stay at their defaults.
    static bool HasProperties(const Storage& storage) {
        return std::any_of(storage.entries.begin(), storage.entries.end(),
                           [](const auto& e) { return e.first.rfind("__SUBSTG1.0_", 0) == 0; });
    }

    const CompoundFile& file_;
    const MessageOptions& options_;
};

}  // namespace

// Checks the eight signature bytes and nothing more: a true result does not promise that the file
// can be read or that it holds a message.
bool IsCompoundFile(std::string_view data) noexcept {
    return data.size() >= 8 && data.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
}

MessageBody ReadMessage(std::string_view file, const MessageOptions& options) {
    const CompoundFile compound(file);
    // The reader is a temporary that refers to `compound` and `options`; both last until Read has
    // returned.
    return MessageReader(compound, options).Read(CompoundFile::kRoot, 32, 0);
}

// The "pr_" names mark bodies taken from a property of their own, the others those that came
// through the RTF. The strings are literals, so the caller must not free them.
const char* BodyKindName(BodyKind kind) noexcept {
    switch (kind) {
        case BodyKind::kEncapsulatedHtml:
            return "html";
        case BodyKind::kEncapsulatedText:
            return "text";
        case BodyKind::kRtf:
            return "rtf";
        case BodyKind::kHtml:
            return "pr_html";
        case BodyKind::kText:
            return "pr_body";
        case BodyKind::kNone:
            break;
    }
    return "none";
}

}  // namespace plenq
