#include "settings/ini_file_engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/chars.h"
#include "common/replace_file.h"
#include "common/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace plenq::ini {
namespace {

// The engine works on the file's own code units: bytes of an ANSI file, UTF-16 units of a
// Unicode one, so that untouched lines keep every character they hold.
template <class C>
using View = std::basic_string_view<C>;
template <class C>
using Text = std::basic_string<C>;

template <class C>
bool IsBlank(C c) {
    return c == C(' ') || c == C('\t') || c == C('\v') || c == C('\f');
}

template <class C>
View<C> TrimBlanks(View<C> s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Names lose spaces only: tabs, VT, CR and LF stay part of them.
using text::TrimSpaces;

template <class C>
View<C> CutAtNul(View<C> s) {
    return s.substr(0, s.find(C('\0')));
}

// Upper case of a Windows-1252 byte.
unsigned Fold(char byte) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20u;
    }
    switch (c) {
        case 0x9A:
        case 0x9C:
        case 0x9E:
            return c - 0x10u;
        case 0xFF:
            return 0x9F;
        default:
            return c;
    }
}

// The same folding for the characters of Windows-1252 in UTF-16, so that a name matches alike
// in an ANSI and in a Unicode file.
unsigned Fold(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20u;
    }
    switch (c) {
        case 0x0161:  // š
        case 0x0153:  // œ
        case 0x017E:  // ž
            return c - 1u;
        case 0x00FF:  // ÿ
            return 0x0178;
        default:
            return c;
    }
}

template <class C>
bool SameName(View<C> a, View<C> b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Conversions between ANSI arguments and results and the file's code units.
template <class C>
struct Units;

template <>
struct Units<char> {
    static std::string_view FromAnsi(std::string_view s) { return s; }
    static std::string_view ToAnsi(std::string_view s) { return s; }
};

template <>
struct Units<char16_t> {
    static std::u16string FromAnsi(std::string_view s) { return DecodeWindows1252(s); }
    static std::string ToAnsi(std::u16string_view s) { return EncodeWindows1252(s); }
};

template <class C>
void AppendAscii(Text<C>& out, std::string_view ascii) {
    for (char c : ascii) {
        out.push_back(C(c));
    }
}

template <class C>
struct Line {
    bool isComment;
    View<C> name{};  // of a key line
    std::optional<View<C>> value{};
    size_t start;
    size_t textEnd;   // end of the line's text (a NUL ends it early)
    size_t breakAt;   // start of the line end, or the end of the file
    size_t next;      // after the line end
    size_t equalsAt;  // offset of the "=", or npos
};

template <class C>
struct Section {
    View<C> name;
    size_t start;           // of the header line
    size_t end;             // start of the next header, or the end of the file
    size_t insertAt;        // after the last key line, or after the header when there is none
    bool insertNeedsBreak;  // the line before insertAt is the file's last and has no line end
    std::vector<Line<C>> lines{};  // its keys and comments, in file order
};

// The file as sections of key and comment lines, with offsets for editing in place.
template <class C>
class Layout {
  public:
    explicit Layout(View<C> text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t breakAt = pos;
            while (breakAt < text.size() && text[breakAt] != C('\n') && text[breakAt] != C('\r')) {
                ++breakAt;
            }
            size_t next = breakAt;
            if (next < text.size()) {
                next +=
                    (text[next] == C('\r') && next + 1 < text.size() && text[next + 1] == C('\n'))
                        ? 2
                        : 1;
            }
            AddLine(text, pos, breakAt, next);
            pos = next;
        }
    }

    const std::vector<Section<C>>& Sections() const { return sections_; }

    const Section<C>* Find(View<C> name) const {
        for (const Section<C>& s : sections_) {
            if (SameName(s.name, name)) {
                return &s;
            }
        }
        return nullptr;
    }

    static const Line<C>* FindKey(const Section<C>& section, View<C> name) {
        for (const Line<C>& line : section.lines) {
            if (!line.isComment && SameName(line.name, name)) {
                return &line;
            }
        }
        return nullptr;
    }

  private:
    void AddLine(View<C> file, size_t start, size_t breakAt, size_t next) {
        const View<C> text = CutAtNul(file.substr(start, breakAt - start));
        View<C> lead = text;
        while (!lead.empty() && IsBlank(lead.front())) {
            lead.remove_prefix(1);
        }
        if (lead.empty()) {
            return;
        }
        if (lead.front() == C('[')) {
            const View<C> inside = lead.substr(1);
            if (!sections_.empty()) {
                sections_.back().end = start;
            }
            sections_.push_back(Section<C>{
                .name = TrimSpaces(inside.substr(0, inside.find(C(']')))),
                .start = start,
                .end = file.size(),
                .insertAt = next,
                .insertNeedsBreak = breakAt == next,
            });
            return;
        }
        if (sections_.empty()) {
            return;  // before the first header: no name reaches these lines
        }
        Section<C>& s = sections_.back();
        Line<C> line{
            .isComment = lead.front() == C(';'),
            .start = start,
            .textEnd = start + text.size(),
            .breakAt = breakAt,
            .next = next,
            .equalsAt = View<C>::npos,
        };
        if (!line.isComment) {
            const size_t equals = text.find(C('='));
            if (equals == View<C>::npos) {
                line.name = TrimSpaces(text);
            } else {
                line.name = TrimSpaces(text.substr(0, equals));
                line.value = TrimBlanks(text.substr(equals + 1));
                line.equalsAt = start + equals;
            }
            s.insertAt = next;
            s.insertNeedsBreak = breakAt == next;
        }
        s.lines.push_back(line);
    }

    std::vector<Section<C>> sections_;
};

// ---- Copying results into the caller's buffer (ANSI bytes)

uint32_t CopyText(std::string_view text, char* buffer, uint32_t size) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n > 0) {
        std::memcpy(buffer, text.data(), n);
    }
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Copies `text` without one pair of enclosing quotes, cut to the buffer. A quoted text that
// would just fill the buffer loses its last character as well, as with the platform.
uint32_t CopyUnquoted(std::string_view text, char* buffer, uint32_t size) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
        if (text.size() == size - 1) {
            text.remove_suffix(1);
        }
    }
    return CopyText(text, buffer, size);
}

// The default text: trailing spaces cut (when it stands for a value, not for a list of key
// names), then copied as a value.
uint32_t CopyDefault(NullableBytes defaultText, bool cutSpaces, char* buffer, uint32_t size) {
    std::string_view d = CutAtNul(defaultText.value_or(std::string_view()));
    while (cutSpaces && d.size() > 1 && d.back() == ' ') {
        d.remove_suffix(1);
    }
    return CopyUnquoted(d, buffer, size);
}

// `list` holds names each followed by a NUL; the list is ended by another. A list that does
// not fit with room to spare is cut to two bytes less than the buffer and ended by two NULs.
uint32_t CopyList(std::string_view list, char* buffer, uint32_t size) {
    if (list.size() + 2 > size) {
        std::memcpy(buffer, list.data(), size - 2);
        buffer[size - 2] = '\0';
        buffer[size - 1] = '\0';
        return size - 2;
    }
    if (!list.empty()) {
        std::memcpy(buffer, list.data(), list.size());
    }
    buffer[list.size()] = '\0';
    if (list.empty()) {
        buffer[1] = '\0';
    }
    return static_cast<uint32_t>(list.size());
}

template <class C>
uint32_t ReadFrom(View<C> file, NullableBytes section, NullableBytes key, NullableBytes defaultText,
                  char* buffer, uint32_t size) {
    const Layout<C> layout(file);
    std::string list;
    if (!section.has_value()) {
        for (const Section<C>& s : layout.Sections()) {
            if (!s.name.empty()) {
                list.append(Units<C>::ToAnsi(s.name));
                list.push_back('\0');
            }
        }
        return CopyList(list, buffer, size);
    }
    const auto sectionName = Units<C>::FromAnsi(CutAtNul(*section));
    const Section<C>* s = layout.Find(TrimSpaces(View<C>(sectionName)));
    if (!key.has_value()) {
        if (s != nullptr) {
            for (const Line<C>& line : s->lines) {
                if (line.value.has_value()) {
                    list.append(Units<C>::ToAnsi(line.name));
                    list.push_back('\0');
                }
            }
        }
        // An empty list, or one whose first name is empty or cut away, gives the default.
        const uint32_t n = CopyList(list, buffer, size);
        if (buffer[0] == '\0') {
            return CopyDefault(defaultText, false, buffer, size);
        }
        return n;
    }
    const auto keyName = Units<C>::FromAnsi(CutAtNul(*key));
    const Line<C>* line =
        s == nullptr ? nullptr : Layout<C>::FindKey(*s, TrimSpaces(View<C>(keyName)));
    if (line == nullptr || !line->value.has_value()) {
        return CopyDefault(defaultText, true, buffer, size);
    }
    return CopyUnquoted(Units<C>::ToAnsi(*line->value), buffer, size);
}

// The file's text after the write, or nothing when the write changes nothing.
template <class C>
std::optional<Text<C>> Edit(View<C> file, std::string_view section, NullableBytes key,
                            NullableBytes value) {
    const Layout<C> layout(file);
    const auto sectionText = Units<C>::FromAnsi(CutAtNul(section));
    const View<C> sectionName = TrimSpaces(View<C>(sectionText));
    const Section<C>* s = layout.Find(sectionName);
    Text<C> out;
    if (!key.has_value()) {
        if (s == nullptr) {
            return std::nullopt;
        }
        // The header and the keys go; the comments stay where they were.
        out.append(file.substr(0, s->start));
        for (const Line<C>& line : s->lines) {
            if (line.isComment) {
                out.append(file.substr(line.start, line.next - line.start));
            }
        }
        out.append(file.substr(s->end));
        return out;
    }
    const auto keyText = Units<C>::FromAnsi(CutAtNul(*key));
    const View<C> keyName = TrimSpaces(View<C>(keyText));
    const Line<C>* line = s == nullptr ? nullptr : Layout<C>::FindKey(*s, keyName);
    if (!value.has_value()) {
        if (line == nullptr) {
            return std::nullopt;
        }
        out.append(file.substr(0, line->start));
        out.append(file.substr(line->next));
        return out;
    }
    const auto valueText = Units<C>::FromAnsi(CutAtNul(*value));
    if (line != nullptr) {
        // The key as the file spells it, the line's own line end, CR LF when it had none.
        const bool hasEquals = line->equalsAt != View<C>::npos;
        out.append(file.substr(0, hasEquals ? line->equalsAt + 1 : line->textEnd));
        if (!hasEquals) {
            out.push_back(C('='));
        }
        out.append(valueText);
        out.append(file.substr(line->textEnd));
        if (line->breakAt == file.size()) {
            AppendAscii(out, "\r\n");
        }
        return out;
    }
    Text<C> entry(keyName);
    entry.push_back(C('='));
    entry.append(valueText);
    AppendAscii(entry, "\r\n");
    if (s != nullptr) {
        out.append(file.substr(0, s->insertAt));
        if (s->insertNeedsBreak) {
            AppendAscii(out, "\r\n");
        }
        out.append(entry);
        out.append(file.substr(s->insertAt));
        return out;
    }
    out.append(file);
    // Windows starts a section added to a UTF-16LE file holding only its byte order mark
    // with a line end, as it does after a last line without one.
    const bool unicodeAndEmpty = std::is_same_v<C, char16_t> && out.empty();
    if (unicodeAndEmpty || (!out.empty() && out.back() != C('\n') && out.back() != C('\r'))) {
        AppendAscii(out, "\r\n");
    }
    out.push_back(C('['));
    out.append(sectionName);
    out.push_back(C(']'));
    AppendAscii(out, "\r\n");
    out.append(entry);
    return out;
}

// ---- Files

// A file's contents: ANSI bytes, or UTF-16LE units after the byte order mark (an odd last
// byte is kept as it is).
struct FileText {
    std::string bytes;
    bool unicode = false;
    std::u16string units;
    std::string_view oddByte;

    void Decode() {
        unicode = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
        if (!unicode) {
            return;
        }
        const size_t n = (bytes.size() - 2) / 2;
        units.resize(n);
        const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
        for (size_t i = 0; i < n; ++i) {
            units[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        }
        oddByte = std::string_view(bytes).substr(2 + 2 * n);
    }

    std::string Encode(std::u16string_view text) const {
        std::string out("\xFF\xFE", 2);
        out.reserve(2 + 2 * text.size() + oddByte.size());
        for (char16_t u : text) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        }
        out.append(oddByte);
        return out;
    }
};

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadFile(const std::string& path, std::string& bytes) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    }
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.append(chunk, n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? ReadResult::kFailed : ReadResult::kRead;
}

// Writes `bytes` to a new file in the folder of `path`, synced, and moves it over `path`:
// readers see the old file or the new one, never a part. A file we may not write (read-only
// on Windows) stays as it is; on POSIX the new file keeps the old one's owner and mode.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
    files::ReplaceOptions options;
    options.refuseReadOnly = true;
    options.keepOwnerAndMode = true;
    options.systemPrefix = L"ini";
#ifdef _WIN32
    // The name is ANSI text, as the A functions of Windows take it.
    std::wstring name(path.size(), L'\0');
    const int length = path.empty() ? 0
                                    : MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()),
                                                          name.data(), int(name.size()));
    if (length <= 0) {
        return false;
    }
    name.resize(static_cast<size_t>(length));
    const std::filesystem::path target(name);
#else
    const std::filesystem::path target(path);
#endif
    return files::WriteReplacing(target, bytes, options) == files::ReplaceResult::kReplaced;
}

}  // namespace

uint32_t ReadString(NullableBytes section, NullableBytes key, NullableBytes defaultText,
                    char* buffer, uint32_t size, NullableBytes file) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    FileText text;
    if (file.has_value()) {
        ReadFile(std::string(CutAtNul(*file)), text.bytes);
        text.Decode();
    }
    if (text.unicode) {
        return ReadFrom<char16_t>(text.units, section, key, defaultText, buffer, size);
    }
    return ReadFrom<char>(text.bytes, section, key, defaultText, buffer, size);
}

bool WriteString(NullableBytes section, NullableBytes key, NullableBytes value,
                 NullableBytes file) {
    if (!section.has_value() || !file.has_value()) {
        return false;
    }
    const std::string path(CutAtNul(*file));
    FileText text;
    const ReadResult read = ReadFile(path, text.bytes);
    if (read == ReadResult::kFailed) {
        return false;
    }
    text.Decode();
    std::optional<std::string> out;
    if (text.unicode) {
        if (auto units = Edit<char16_t>(text.units, *section, key, value)) {
            out = text.Encode(*units);
        }
    } else {
        out = Edit<char>(text.bytes, *section, key, value);
    }
    if (out.has_value()) {
        return ReplaceFile(path, *out);
    }
    // Nothing to delete: an existing file stays untouched, a missing one is created empty.
    return read == ReadResult::kRead || ReplaceFile(path, {});
}

}  // namespace plenq::ini
