#include "settings/ini_file_engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace plenq::ini {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Upper case of a Windows-1252 byte.
unsigned char Fold(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    switch (c) {
        case 0x9A:
        case 0x9C:
        case 0x9E:
            return c - 0x10;
        case 0xFF:
            return 0x9F;
        default:
            return c;
    }
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

struct Entry {
    std::string_view name;
    std::optional<std::string_view> value;
    size_t lineStart;
    size_t lineEnd;   // after the line end
    size_t equalsAt;  // offset of the "=", or npos
    size_t textEnd;   // end of the line's text
};

struct Section {
    std::string_view name;
    bool hasHeader;
    size_t start;           // header line start (0 for the unnamed first section)
    size_t end;             // start of the next header, or the file size
    size_t afterLastLine;   // end of the last non-blank line, header included
    bool lastLineHasBreak;  // whether that line has a line end
    std::vector<Entry> entries;
};

// The file as sections of entries, with byte offsets for editing in place.
class Layout {
  public:
    explicit Layout(std::string_view bytes) {
        sections_.push_back(Section{{}, false, 0, bytes.size(), 0, true, {}});
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t breakAt = pos;
            while (breakAt < bytes.size() && bytes[breakAt] != '\n' && bytes[breakAt] != '\r') {
                ++breakAt;
            }
            size_t next = breakAt;
            if (next < bytes.size()) {
                next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n')
                            ? 2
                            : 1;
            }
            AddLine(bytes, pos, breakAt, next);
            pos = next;
        }
    }

    std::vector<Section>& sections() { return sections_; }

    Section* Find(std::string_view name) {
        const std::string_view wanted = Trim(name);
        for (Section& s : sections_) {
            if (SameName(s.name, wanted)) {
                return &s;
            }
        }
        return nullptr;
    }

    static Entry* FindEntry(Section& section, std::string_view name) {
        const std::string_view wanted = Trim(name);
        for (Entry& e : section.entries) {
            if (SameName(e.name, wanted)) {
                return &e;
            }
        }
        return nullptr;
    }

  private:
    void AddLine(std::string_view bytes, size_t start, size_t breakAt, size_t next) {
        std::string_view text = bytes.substr(start, breakAt - start);
        const size_t nul = text.find('\0');
        if (nul != std::string_view::npos) {
            text = text.substr(0, nul);
        }
        const std::string_view trimmed = Trim(text);
        if (trimmed.empty()) {
            return;
        }
        const size_t close = trimmed.rfind(']');
        if (trimmed.front() == '[' && close != std::string_view::npos && close > 0) {
            sections_.back().end = start;
            sections_.push_back(Section{Trim(trimmed.substr(1, close - 1)),
                                        true,
                                        start,
                                        bytes.size(),
                                        next,
                                        breakAt != next,
                                        {}});
            return;
        }
        Entry e{{}, std::nullopt, start, next, std::string_view::npos, start + text.size()};
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            e.name = trimmed;
        } else {
            e.name = Trim(text.substr(0, equals));
            e.value = Trim(text.substr(equals + 1));
            e.equalsAt = start + equals;
        }
        Section& s = sections_.back();
        s.entries.push_back(e);
        s.afterLastLine = next;
        s.lastLineHasBreak = breakAt != next;
    }

    std::vector<Section> sections_;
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

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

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
    std::string_view d = defaultText.value_or(std::string_view());
    const size_t nul = d.find('\0');
    if (nul != std::string_view::npos) {
        d = d.substr(0, nul);
    }
    while (cutSpaces && d.size() > 1 && d.back() == ' ') {
        d.remove_suffix(1);
    }
    return CopyUnquoted(d, buffer, size);
}

// Names each followed by a NUL and the list by another. A list that does not fit with room
// to spare is cut to two bytes less than the buffer and ended by two NULs.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
    std::string list;
    for (std::string_view name : names) {
        list.append(name);
        list.push_back('\0');
    }
    if (list.size() + 2 > size) {
        std::memcpy(buffer, list.data(), size - 2);
        buffer[size - 2] = '\0';
        buffer[size - 1] = '\0';
        return size - 2;
    }
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty()) {
        buffer[1] = '\0';
    }
    return static_cast<uint32_t>(list.size());
}

std::string_view CutAtNul(std::string_view s) {
    return s.substr(0, s.find('\0'));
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
    std::string bytes;
    if (file.has_value()) {
        ReadFile(std::string(CutAtNul(*file)), bytes);
    }
    Layout layout(bytes);
    if (!section.has_value()) {
        std::vector<std::string_view> names;
        for (const Section& s : layout.sections()) {
            if (!s.name.empty()) {
                names.push_back(s.name);
            }
        }
        return CopyList(names, buffer, size);
    }
    Section* s = layout.Find(CutAtNul(*section));
    if (!key.has_value()) {
        std::vector<std::string_view> names;
        if (s != nullptr) {
            for (const Entry& e : s->entries) {
                // Lines starting with ";" are comments to the listing, though readable by name.
                if (e.value.has_value() && (e.name.empty() || e.name.front() != ';')) {
                    names.push_back(e.name);
                }
            }
        }
        // An empty list, or one whose first name is empty or cut away, gives the default.
        const uint32_t n = CopyList(names, buffer, size);
        if (buffer[0] == '\0') {
            return CopyDefault(defaultText, false, buffer, size);
        }
        return n;
    }
    const Entry* e = s == nullptr ? nullptr : Layout::FindEntry(*s, CutAtNul(*key));
    if (e == nullptr || !e->value.has_value()) {
        return CopyDefault(defaultText, true, buffer, size);
    }
    return CopyUnquoted(*e->value, buffer, size);
}

bool WriteString(NullableBytes section, NullableBytes key, NullableBytes value,
                 NullableBytes file) {
    if (!section.has_value() || !file.has_value()) {
        return false;
    }
    const std::string path(CutAtNul(*file));
    std::string bytes;
    const ReadResult read = ReadFile(path, bytes);
    if (read == ReadResult::kFailed) {
        return false;
    }
    const std::string_view sectionName = CutAtNul(*section);
    Layout layout(bytes);
    Section* s = layout.Find(sectionName);
    std::string out;
    if (!key.has_value()) {
        if (s == nullptr || s->start == s->end) {
            return true;  // nothing to delete: the file is left alone, or not created
        }
        out = bytes.substr(0, s->start) + bytes.substr(s->end);
        return WriteFile(path, out);
    }
    const std::string_view keyName = CutAtNul(*key);
    Entry* e = s == nullptr ? nullptr : Layout::FindEntry(*s, keyName);
    if (!value.has_value()) {
        if (e == nullptr) {
            return true;
        }
        out = bytes.substr(0, e->lineStart) + bytes.substr(e->lineEnd);
        return WriteFile(path, out);
    }
    const std::string_view valueText = CutAtNul(*value);
    if (e != nullptr) {
        // Keep the key as the file spells it, and the line's own line end.
        const size_t keep = e->equalsAt != std::string_view::npos ? e->equalsAt + 1 : e->textEnd;
        out = bytes.substr(0, keep);
        if (e->equalsAt == std::string_view::npos) {
            out.push_back('=');
        }
        out.append(valueText);
        out.append(bytes, e->textEnd, std::string::npos);
        return WriteFile(path, out);
    }
    std::string line(keyName);
    line += '=';
    line.append(valueText);
    line += "\r\n";
    if (s != nullptr) {
        const size_t at = s->afterLastLine;
        out = bytes.substr(0, at);
        if (!s->lastLineHasBreak) {
            out += "\r\n";
        }
        out += line;
        out.append(bytes, at, std::string::npos);
        return WriteFile(path, out);
    }
    out = bytes;
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') {
        out += "\r\n";
    }
    out += '[';
    out.append(sectionName);
    out += "]\r\n";
    out += line;
    return WriteFile(path, out);
}

}  // namespace plenq::ini
