#include "converter/header_groups.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "common/scan.h"
#include "common/text_encoding.h"
#include "converter/escape_code_pages.h"
#include "converter/tables.h"
#include "converter/text_operations.h"

namespace plenq::converter {

namespace {

constexpr scan::CharSet kBraces{'{', '}'};

}  // namespace

template <class Unit>
size_t DocumentPieces<Unit>::Size() const {
    size_t n = 0;
    for (const View<Unit>& p : pieces_) {
        n += p.size();
    }
    return n;
}

template <class Unit>
Unit DocumentPieces<Unit>::At(size_t pos) const {
    for (const View<Unit>& p : pieces_) {
        if (pos < p.size()) {
            return p[pos];
        }
        pos -= p.size();
    }
    return Unit{};
}

template <class Unit>
size_t DocumentPieces<Unit>::Find(View<Unit> needle, size_t from) const {
    size_t base = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const View<Unit> p = pieces_[i];
        if (from < base + p.size()) {
            const size_t at = scan::FindText(p, needle, from > base ? from - base : 0);
            if (at != View<Unit>::npos) {
                return base + at;
            }
        }
        // A match across the join with the following pieces starts in the last units of p.
        if (i + 1 < pieces_.size() && needle.size() > 1) {
            const size_t tail = std::min(p.size(), needle.size() - 1);
            const size_t start = base + p.size() - tail;
            Text<Unit> window = Copy(start, tail + needle.size() - 1);
            for (size_t k = 0; k < tail; ++k) {
                if (start + k >= from && View<Unit>(window).substr(k).starts_with(needle)) {
                    return start + k;
                }
            }
        }
        base += p.size();
    }
    return View<Unit>::npos;
}

template <class Unit>
void DocumentPieces<Unit>::Erase(size_t pos, size_t count) {
    std::vector<View<Unit>> kept;
    size_t base = 0;
    const size_t end = pos + count;
    for (const View<Unit>& p : pieces_) {
        const size_t b = base;
        const size_t e = base + p.size();
        base = e;
        if (e <= pos || b >= end) {
            kept.push_back(p);
            continue;
        }
        if (b < pos) {
            kept.push_back(p.substr(0, pos - b));
        }
        if (e > end) {
            kept.push_back(p.substr(end - b));
        }
    }
    pieces_.swap(kept);
}

template <class Unit>
Text<Unit> DocumentPieces<Unit>::Copy(size_t pos, size_t count) const {
    Text<Unit> out;
    size_t base = 0;
    for (const View<Unit>& p : pieces_) {
        if (count == 0) {
            break;
        }
        if (pos < base + p.size()) {
            const size_t from = pos > base ? pos - base : 0;
            const View<Unit> part = p.substr(from, count);
            out.append(part);
            count -= part.size();
            pos = base + from + part.size();
        }
        base += p.size();
    }
    return out;
}

template <class Unit>
size_t DocumentPieces<Unit>::GroupStart(size_t keyword) const {
    // Walk back from the keyword: a "}" opens a level, a "{" closes one.
    long depth = 1;
    size_t base = Size();
    for (size_t i = pieces_.size(); i-- > 0;) {
        const View<Unit> p = pieces_[i];
        base -= p.size();
        if (keyword <= base) {
            continue;
        }
        const Unit* b = p.data();
        const Unit* e = p.data() + std::min(p.size(), keyword - base);
        while (e > b) {
            const Unit* at = scan::FindLastOf(b, e, kBraces);
            if (at == e) {
                break;
            }
            if (*at == static_cast<Unit>('}')) {
                ++depth;
            } else if (--depth == 0) {
                return base + static_cast<size_t>(at - b);
            }
            e = at;
        }
    }
    return 0;
}

template <class Unit>
size_t DocumentPieces<Unit>::GroupEnd(size_t keyword) const {
    long depth = 1;
    size_t base = 0;
    for (const View<Unit>& p : pieces_) {
        const size_t from = keyword + 1;
        if (from < base + p.size()) {
            const Unit* b = p.data() + (from > base ? from - base : 0);
            const Unit* e = p.data() + p.size();
            while (b < e) {
                const Unit* at = scan::FindFirstOf(b, e, kBraces);
                if (at == e) {
                    break;
                }
                if (*at == static_cast<Unit>('{')) {
                    ++depth;
                } else if (--depth == 0) {
                    return base + static_cast<size_t>(at - p.data());
                }
                b = at + 1;
            }
        }
        base += p.size();
    }
    return Size() - 1;
}

namespace {

// Cuts the group around the first occurrence of `keyword`; false when there is none. The
// group's text goes to `group` when given.
template <class Unit>
bool CutGroup(DocumentPieces<Unit>& doc, std::string_view keyword, Text<Unit>* group) {
    const size_t at = doc.Find(Ascii<Unit>(keyword));
    if (at == View<Unit>::npos) {
        return false;
    }
    const size_t start = doc.GroupStart(at);
    const size_t end = doc.GroupEnd(at);
    if (group != nullptr) {
        *group = doc.Copy(start, end - start + 1);
    }
    doc.Erase(start, end - start + 1);
    return true;
}

}  // namespace

namespace {

// The number made of the digits right after the first `keyword` in the text that digits
// follow (as NumberAfter does on UTF-16 text).
template <class Unit>
std::optional<int64_t> NumberAfterIn(View<Unit> text, std::string_view keyword) {
    const Text<Unit> key = Ascii<Unit>(keyword);
    for (size_t at = scan::FindText(text, View<Unit>(key)); at != View<Unit>::npos;
         at = scan::FindText(text, View<Unit>(key), at + 1)) {
        size_t i = at + key.size();
        if (i >= text.size() || !IsDigit(text[i])) {
            continue;  // a longer word ("\\defformat") or no number
        }
        int64_t n = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            n = n > 65535 ? 65536 : n * 10 + (Code(text[i]) - '0');
        }
        return n;
    }
    return std::nullopt;
}

// The table readers work on UTF-16: a group of the byte form is read as Windows-1252, and what
// the readers give is turned into the form of the output (UTF-8 for bytes).
std::u16string TableText(View<char> group) {
    return DecodeWindows1252(group);
}
std::u16string TableText(View<char16_t> group) {
    return std::u16string(group);
}
// The table without its line ends, which RTF ignores: one after a brace, a semicolon, a space
// or another line end goes, one after a word ends it as a space would.
std::u16string WithoutLineEnds(std::u16string text) {
    size_t to = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            text[to++] = c;
            continue;
        }
        const char16_t before = to == 0 ? u'{' : text[to - 1];
        if (before != u'{' && before != u'}' && before != u';' && before != u' ') {
            text[to++] = u' ';
        }
    }
    text.resize(to);
    return text;
}
void FromTable(const std::u16string& text, std::string& out) {
    out = EncodeUtf8(text);
}
void FromTable(const std::u16string& text, std::u16string& out) {
    out = text;
}

}  // namespace

// The page of the character set word of the header ("\\mac", "\\pc", "\\pca"; "\\ansi" and
// none are Windows-1252), which stands before the first group.
template <class Unit>
int64_t HeaderCharacterSetPage(View<Unit> text) {
    const View<Unit> header = text.substr(0, text.find(static_cast<Unit>('{')));
    constexpr std::pair<std::string_view, int64_t> kSets[] = {
        {"\\mac", 10000}, {"\\pca", 850}, {"\\pc", 437}};
    for (const auto& [word, page] : kSets) {
        const Text<Unit> key = Ascii<Unit>(word);
        for (size_t at = header.find(View<Unit>(key)); at != View<Unit>::npos;
             at = header.find(View<Unit>(key), at + 1)) {
            const size_t end = at + key.size();
            const uint32_t next = end < header.size() ? Code(header[end]) : 0;
            if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
                return page;
            }
        }
    }
    return 1252;
}

template <class Unit>
DocumentPieces<Unit> PrepareDocument(View<Unit> rtf, DocumentSettings<Unit>& settings) {
    View<Unit> text = TrimLineBreaks(rtf);
    if (text.size() >= 2 && text.front() == static_cast<Unit>('{') &&
        text.back() == static_cast<Unit>('}')) {
        text = text.substr(1, text.size() - 2);
    }
    settings.bListTable =
        scan::FindText(text, View<Unit>(Ascii<Unit>("\\list\\"))) != View<Unit>::npos;
    // Escapes are read in the document's code page where no font names one.
    const EscapeCodePage documentPage = EscapeCodePage::Find(
        NumberAfterIn(text, "\\ansicpg").value_or(HeaderCharacterSetPage(text)));
    const std::optional<int64_t> defaultFont = NumberAfterIn(text, "\\deff");
    settings.DocumentCodePage = documentPage;
    settings.DefaultCodePage = documentPage;
    settings.FontCodePages.assign(1, documentPage);

    // Each cut also turns the blank lines (CR LF CR LF) of the whole rest into single line
    // ends. Runs of line ends separate lines the same however long they are, so only the
    // groups still to be read see the difference: the font table when the colour table was
    // cut before it.
    DocumentPieces<Unit> doc(text);
    Text<Unit> group;
    const bool colorTable = CutGroup(doc, "\\colortbl", &group);
    if (colorTable) {
        std::vector<std::u16string> colors;
        ParseColorTable(TableText(View<Unit>(group)), colors);
        settings.ColorTable.resize(colors.size());
        for (size_t i = 0; i < colors.size(); ++i) {
            FromTable(colors[i], settings.ColorTable[i]);
        }
    }
    if (CutGroup(doc, "\\fonttbl", &group)) {
        std::u16string fontGroup = TableText(View<Unit>(group));
        if (colorTable) {
            fontGroup = ReplaceText(std::u16string_view(fontGroup),
                                    std::u16string_view(u"\r\n\r\n"), std::u16string_view(u"\r\n"));
        }
        std::vector<std::u16string> faces;
        fontGroup = WithoutLineEnds(std::move(fontGroup));
        ParseFontTable(fontGroup, documentPage, faces, settings.FontCodePages);
        // The fonts beyond the entries read in order keep their code pages too.
        for (auto& entry : ReadFontCodePages(fontGroup, documentPage)) {
            if (entry.first >= static_cast<int64_t>(settings.FontCodePages.size())) {
                settings.FurtherFontCodePages.push_back(std::move(entry));
            }
        }
        settings.FontTable.resize(faces.size());
        for (size_t i = 0; i < faces.size(); ++i) {
            FromTable(faces[i], settings.FontTable[i]);
        }
    }
    if (defaultFont) {
        settings.DefaultCodePage = FontCodePageOf(settings, *defaultFont);
    }
    for (std::string_view keyword :
         {"\\stylesheet", "\\info", "\\listtable", "\\listoverridetable"}) {
        CutGroup<Unit>(doc, keyword, nullptr);
    }
    return doc;
}

template class DocumentPieces<char>;
template class DocumentPieces<char16_t>;
template DocumentPieces<char> PrepareDocument(View<char>, DocumentSettings<char>&);
template DocumentPieces<char16_t> PrepareDocument(View<char16_t>, DocumentSettings<char16_t>&);

}  // namespace plenq::converter
