// Writes blocks as they come: paragraphs, headings, list items inside the lists they open,
// tables with their merged cells. Inline formatting is a stack of elements in a fixed order
// (link, strong, em, u, s, sup or sub, span), so consecutive runs close and open only the
// elements that differ and every element is closed where it was opened.
#include "document/html5_writer.h"

#include "common/scan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plenq::document {

namespace {

// Appends `text` with each unit of `special` replaced by its entity.
template <size_t N>
void AppendEscaped(std::string& out, std::string_view text, const scan::CharSet& special,
                   const std::string_view (&entities)[N]) {
    // Copies the stretch up to the next special character in one append, then its entity, and goes
    // on behind it. The two tables are matched by position, so entities[i] must belong to
    // special[i]. Bytes of multi-byte UTF-8 characters are not in the sets used here and pass
    // through unchanged.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* q = scan::FindFirstOf(p, end, special);
        out.append(p, static_cast<size_t>(q - p));
        if (q == end) {
            break;
        }
        for (int i = 0; i < special.size(); ++i) {
            if (static_cast<unsigned char>(*q) == special[i]) {
                out.append(entities[i]);
            }
        }
        p = q + 1;
    }
}

constexpr scan::CharSet kTextSpecial{'&', '<', '>'};
constexpr std::string_view kTextEntities[] = {"&amp;", "&lt;", "&gt;"};
// The double quote is added because attribute values are written between double quotes. Element
// text can keep it as it is.
constexpr scan::CharSet kAttributeSpecial{'&', '<', '>', '"'};
constexpr std::string_view kAttributeEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;"};

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped(out, text, kTextSpecial, kTextEntities);
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
    AppendEscaped(out, value, kAttributeSpecial, kAttributeEntities);
}

namespace {

// The size, 65536 bytes, at which Flush hands on what has gathered. It is checked after a whole
// block, so a large table can make a piece much longer than this.
constexpr size_t kFlushBytes = size_t{1} << 16;

// The language tag of the most common Windows language ids.
const char* LanguageTag(int id) {
    static constexpr std::pair<int, const char*> kTags[] = {
        {1025, "ar"},    {1026, "bg"},    {1027, "ca"},    {1028, "zh-TW"}, {1029, "cs"},
        {1030, "da"},    {1031, "de"},    {1032, "el"},    {1033, "en-US"}, {1034, "es"},
        {1035, "fi"},    {1036, "fr"},    {1037, "he"},    {1038, "hu"},    {1039, "is"},
        {1040, "it"},    {1041, "ja"},    {1042, "ko"},    {1043, "nl"},    {1044, "nb"},
        {1045, "pl"},    {1046, "pt-BR"}, {1048, "ro"},    {1049, "ru"},    {1050, "hr"},
        {1051, "sk"},    {1053, "sv"},    {1054, "th"},    {1055, "tr"},    {1058, "uk"},
        {1060, "sl"},    {1061, "et"},    {1062, "lv"},    {1063, "lt"},    {1066, "vi"},
        {2052, "zh-CN"}, {2055, "de-CH"}, {2057, "en-GB"}, {2058, "es-MX"}, {2060, "fr-BE"},
        {2067, "nl-BE"}, {2070, "pt-PT"}, {3079, "de-AT"}, {3081, "en-AU"}, {3082, "es"},
        {3084, "fr-CA"}, {4105, "en-CA"}, {4108, "fr-CH"},
    };
    // An id that is not in the table gives a null pointer, and Head then leaves out the lang
    // attribute. Different ids may share a tag, as 1034 and 3082 do.
    for (const auto& [number, tag] : kTags) {
        if (number == id) {
            return tag;
        }
    }
    return nullptr;
}

void AppendNumber(std::string& out, int64_t n) {
    // The digits are produced from the last to the first, so the buffer is filled from its end. 24
    // bytes hold the 19 digits of the largest int64_t and a sign.
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // Negating as unsigned keeps the smallest int64_t from overflowing. The loop below runs at
    // least once, so zero is written as "0".
    uint64_t v = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (n < 0) {
        *--p = '-';
    }
    out.append(p, static_cast<size_t>(end - p));
}

// Twips as points, with at most two decimals.
void AppendPoints(std::string& out, int64_t twips) {
    if (twips < 0) {
        out.push_back('-');
        twips = -twips;
    }
    // A point has 20 twips, so one twip is 5 hundredths of a point. 250 twips give 12 and a rest
    // of 50, written "12.5pt"; 101 twips give 5 and a rest of 5, written "5.05pt".
    AppendNumber(out, twips / 20);
    const int64_t rest = (twips % 20) * 5;  // hundredths
    if (rest != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + rest / 10));
        if (rest % 10 != 0) {
            out.push_back(static_cast<char>('0' + rest % 10));
        }
    }
    out += "pt";
}

void AppendFontSize(std::string& out, int halfPoints) {
    out += "font-size:";
    // Sizes are in half points: 24 becomes "12pt" and 23 becomes "11.5pt".
    AppendNumber(out, halfPoints / 2);
    if (halfPoints % 2 != 0) {
        out += ".5";
    }
    out += "pt";
}

void AppendColor(std::string& out, const Color& c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.push_back('#');
    // Two hex digits per channel, the high half first: red 255, green 0, blue 10 becomes
    // "#ff000a".
    for (const uint8_t v : {c.red, c.green, c.blue}) {
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 15]);
    }
}

void AppendBase64(std::string& out, std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Three bytes become four characters and a started group of three counts in full: 4 bytes need
    // (4 + 2) / 3 * 4 = 8 characters.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                           (uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One or two bytes are left over. They are padded with zero bits and the missing characters
    // are written as '='. The single byte "M" (0x4D) gives indexes 19 and 16, so "TQ==".
    if (i < bytes.size()) {
        uint32_t v = uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (i + 1 < bytes.size()) {
            v |= uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        }
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
}

// A font name as a CSS string: characters that could end it or the attribute are left out.
void AppendFontFamily(std::string& out, std::string_view name) {
    // The quotes keep a name with spaces together as one family. Dropping a character can change
    // the name: "A&B" is written as 'AB'.
    out += "font-family:'";
    for (const char c : name) {
        if (c != '\'' && c != '"' && c != '\\' && c != ';' && c != '<' && c != '>' && c != '&' &&
            c != '{' && c != '}') {
            out.push_back(c);
        }
    }
    out += '\'';
}

// The order matters twice. Elements pushes its entries in this order, outermost first, and
// CloseElement uses the value as an index into its closing tags, so a new tag has to be added in
// all three places.
enum Tag : uint8_t { kLink, kStrong, kEm, kU, kS, kSup, kSub, kSpan };

// Two elements are equal when both tag and key agree. Reconcile relies on this: bold text next to
// bold text stays inside one element, while two different links in a row close and open the
// anchor.
struct Element {
    Tag tag;
    uint64_t key;  // what else decides the element's attributes
    bool operator==(const Element&) const = default;
};

// An entry stands for an `<ol>` or `<ul>` that has been written and not yet closed. The list's
// key, kind and level decide whether the next item can join it.
struct OpenList {
    int key;
    ListStyle style;
    int level;
};

// The lists open in one container (the body, a cell, a note): one per level, each with an
// item open.
struct ListState {
    // Outermost list first. CloseLists pops from the back and writes the end of an item along with
    // the end of its list, which is why an entry without an open item would break the markup.
    std::vector<OpenList> open;
};

const char* HeadingTag(int level) {
    static constexpr const char* kTags[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6"};
    // Level 0 and anything below it is a plain paragraph, and levels above 6 are written as h6.
    return kTags[std::clamp(level, 0, 6)];
}

}  // namespace

struct Html5Writer::Impl {
    WriterOptions options;
    std::function<void(std::string_view)> write;
    // Points to the caller's document info and is set again at the start of OnBlock and OnEnd. The
    // style, link and head code reads fonts, colors and links through it, so it must be set before
    // any of them runs.
    const DocumentInfo* info = nullptr;
    // HTML gathered since the last flush. The inline, list and table code appends to it; writing
    // to the caller is left to Flush, WriteHeadOnce and OnEnd.
    std::string out;
    ListState bodyLists;
    std::vector<Element> open;  // inline elements open in the paragraph being written
    // Style text to class number, counted from 1 in order of first use. Keys of an unordered_map
    // stay where they are when it grows, so classOrder can hold pointers to them; an entry must
    // therefore not be erased.
    std::unordered_map<std::string, size_t> classes;
    std::vector<const std::string*> classOrder;
    // Items numbered so far per list and level, for the start of a list that continues.
    std::map<std::pair<int, int>, int> numbered;
    // Built by one of the style methods and used up by the AppendStyle call that follows. Writing
    // inline content overwrites it, so an element's start tag has to be finished before its
    // content is begun.
    std::string css;  // scratch
    // Opening span tags by the key that Elements packs. A tag is kept for the whole document, so a
    // key has to mean the same font and colors from the first block to the last.
    std::unordered_map<uint64_t, std::string> spanTags;
    std::vector<Element> want;                    // scratch of WriteInlines
    std::vector<std::pair<int, uint32_t>> sizes;  // scratch of ChooseBase
    // What ChooseBase found for the current paragraph. -1 means no font, 0 means no color, and 24
    // half points is the 12pt that Head sets on the body, so these values add nothing to the
    // style.
    int baseFont = -1;
    int baseSize = 24;
    int baseColor = 0;
    bool headWritten = false;

    // ---- style attributes: inline in a fragment, classes in a page ----

    void AppendStyle(const std::string& style) {
        if (style.empty()) {
            return;
        }
        // A fragment has no head to hold classes, so the declarations go into the element itself
        // and are escaped as an attribute value.
        if (!options.standalone) {
            out += " style=\"";
            AppendEscapedAttribute(out, style);
            out += '"';
            return;
        }
        // A style seen before keeps its number: the first distinct style becomes s1, the second
        // s2, and a repeat of the first is s1 again. Head writes its rules from the same order.
        auto [it, added] = classes.try_emplace(style, classes.size() + 1);
        if (added) {
            classOrder.push_back(&it->first);
        }
        out += " class=\"s";
        AppendNumber(out, static_cast<int64_t>(it->second));
        out += '"';
    }

    void Flush() {
        if (out.size() < kFlushBytes) {
            return;
        }
        if (options.pageHead != nullptr) {
            // The text can go, but the classes it used have been recorded by then.
            out.clear();  // the first pass of a page keeps only what its head needs
        } else if (!options.standalone || options.knownHead != nullptr) {
            // The head has to go out before the first piece of the body. A page without a known
            // head matches neither branch and is held until OnEnd, since its head needs all
            // classes of the body.
            WriteHeadOnce();
            write(out);
            out.clear();
        }
    }

    void WriteHeadOnce() {
        if (options.knownHead != nullptr && !headWritten) {
            headWritten = true;
            write(*options.knownHead);
        }
    }

    // ---- inline content ----

    void Elements(const Inline& item, std::vector<Element>& want) const {
        // Lists the elements that should surround this item, outermost first. They depend on the
        // item's format and on the paragraph's base values, so ChooseBase must have run for the
        // paragraph before.
        want.clear();
        const CharFormat& f = item.format;
        if (item.link != 0) {
            want.push_back({kLink, item.link});
        }
        if (f.bold) {
            want.push_back({kStrong, 0});
        }
        if (f.italic) {
            want.push_back({kEm, 0});
        }
        if (f.underline != Underline::kNone) {
            want.push_back({kU, static_cast<uint64_t>(f.underline)});
        }
        if (f.strike || f.doubleStrike) {
            // The key tells a double strike from a single one, so a change between the two closes
            // and reopens the element.
            want.push_back({kS, f.doubleStrike ? 1u : 0u});
        }
        if (f.vertical > 0) {
            want.push_back({kSup, 0});
        } else if (f.vertical < 0) {
            want.push_back({kSub, 0});
        }
        // What the paragraph states for all its text is not repeated.
        const bool font = ShownFont(f.font) && f.font != baseFont;
        // 0 stands for "same as the paragraph" here and in the color below, and SpanStyle writes
        // nothing for it.
        const int size = f.size != baseSize ? f.size : 0;
        const int color = f.color != baseColor ? f.color : 0;
        if (font || size != 0 || color != 0 || f.background != 0 || f.caps || f.smallCaps) {
            // Packs the span's style into one number: font from bit 44, size from bit 30, color
            // from bit 16, background from bit 2, then caps and small caps in the last two bits.
            // 0xFFFF stands for no font. SpanStyle takes the number apart with the same shifts, so
            // the two must be changed together.
            const uint64_t key = (uint64_t{static_cast<uint16_t>(font ? f.font : 0xFFFF)} << 44) |
                                 (uint64_t{static_cast<uint16_t>(size)} << 30) |
                                 (uint64_t{static_cast<uint16_t>(color) & 0x3FFFu} << 16) |
                                 (uint64_t{static_cast<uint16_t>(f.background) & 0x3FFFu} << 2) |
                                 (uint64_t{f.caps} << 1) | uint64_t{f.smallCaps};
            want.push_back({kSpan, key});
        }
    }

    bool ShownFont(int font) const {
        // The default font is left out because Head states it for the whole body. A negative
        // index, one outside the font table or an unnamed font cannot be shown. Callers that index
        // info->fonts count on these range checks.
        return font >= 0 && font != info->defaultFont &&
               static_cast<size_t>(font) < info->fonts.size() &&
               !info->fonts[static_cast<size_t>(font)].name.empty();
    }

    // The font, size and colour that the paragraph's element states for its runs: the size
    // most of its text has, and a font or colour when all its text has it.
    void ChooseBase(const Paragraph& p) {
        baseFont = -1;
        baseSize = 24;
        baseColor = 0;
        sizes.clear();
        bool first = true;
        bool oneFont = true;
        bool oneColor = true;
        for (const Inline& item : p.inlines) {
            // Breaks, tabs, pictures and references have no say in the base. A paragraph without
            // text keeps the neutral values set above.
            if (item.kind != InlineKind::kText) {
                continue;
            }
            const CharFormat& f = item.format;
            if (first) {
                baseFont = f.font;
                baseColor = f.color;
                first = false;
            }
            oneFont = oneFont && f.font == baseFont;
            oneColor = oneColor && f.color == baseColor;
            const uint32_t length = item.end - item.begin;
            auto it = std::find_if(sizes.begin(), sizes.end(),
                                   [&f](const auto& s) { return s.first == f.size; });
            if (it == sizes.end()) {
                // At most 16 different sizes are counted. Text in a further size is left out of
                // the vote but still gets its own span when it is written.
                if (sizes.size() < 16) {
                    sizes.emplace_back(f.size, length);
                }
            } else {
                it->second += length;
            }
        }
        // A font is stated for the paragraph when all its text shares it. With mixed fonts the
        // runs name theirs in spans, since a run in the default font names none and would
        // otherwise take over the paragraph's font.
        if (!oneFont || !ShownFont(baseFont)) {
            baseFont = -1;
        }
        if (!oneColor || baseColor < 0 || static_cast<size_t>(baseColor) >= info->colors.size() ||
            info->colors[static_cast<size_t>(baseColor)].automatic) {
            baseColor = 0;
        }
        uint32_t most = 0;
        for (const auto& [size, length] : sizes) {
            // Lengths are in bytes of text. With 5 bytes at size 22 and 40 bytes at size 28 the
            // base is 28, and the short run gets a span with 11pt. On a tie the size met first
            // stays.
            if (length > most) {
                most = length;
                baseSize = size;
            }
        }
    }

    void BaseStyle() {
        const auto separate = [this] {
            if (!css.empty()) {
                css.push_back(';');
            }
        };
        // Appends to the css that ParagraphStyle has begun. The indexes need no check here, as
        // ChooseBase resets a font or color that is outside its table.
        if (baseFont >= 0) {
            separate();
            AppendFontFamily(css, info->fonts[static_cast<size_t>(baseFont)].name);
        }
        if (baseSize != 24) {
            separate();
            AppendFontSize(css, baseSize);
        }
        if (baseColor != 0) {
            separate();
            css += "color:";
            AppendColor(css, info->colors[static_cast<size_t>(baseColor)]);
        }
    }

    void OpenElement(const Element& e) {
        switch (e.tag) {
            case kLink:
                out += "<a href=\"";
                // Links are numbered from 1, as 0 means no link, hence the - 1.
                AppendEscapedAttribute(out, info->links[e.key - 1]);
                out += "\">";
                break;
            case kStrong:
                out += "<strong>";
                break;
            case kEm:
                out += "<em>";
                break;
            case kU: {
                static constexpr const char* kStyles[] = {"",
                                                          "",
                                                          "text-decoration-style:double",
                                                          "text-decoration-style:dotted",
                                                          "text-decoration-style:dashed",
                                                          "text-decoration-style:wavy",
                                                          "text-decoration-thickness:2px",
                                                          "text-decoration-skip-ink:auto"};
                out += "<u";
                // The key is the underline kind and picks the declaration. Kinds 0 and 1 have an
                // empty one, for which AppendStyle writes no attribute, and kinds above 7 are
                // treated as 7.
                css = kStyles[std::min<uint64_t>(e.key, 7)];
                AppendStyle(css);
                out += '>';
                break;
            }
            case kS:
                out += "<s";
                if (e.key != 0) {
                    css = "text-decoration-style:double";
                    AppendStyle(css);
                }
                out += '>';
                break;
            case kSup:
                out += "<sup>";
                break;
            case kSub:
                out += "<sub>";
                break;
            case kSpan: {
                // Documents use few distinct formattings: each opening tag is made once.
                auto [it, added] = spanTags.try_emplace(e.key);
                if (added) {
                    // AppendStyle writes to `out`, so the text so far is moved aside, the tag is
                    // built in the empty buffer and copied to the cache, and the second swap puts
                    // the text back.
                    std::string rest;
                    rest.swap(out);
                    out += "<span";
                    SpanStyle(e.key);
                    AppendStyle(css);
                    out += '>';
                    it->second = out;
                    out.swap(rest);
                }
                out += it->second;
                break;
            }
        }
    }

    // Reverses the packing done in Elements. A color that is automatic or outside the table adds
    // no declaration, so the result can be empty and the tag a plain `<span>`.
    void SpanStyle(uint64_t key) {
        css.clear();
        const auto font = static_cast<uint16_t>(key >> 44);
        const auto size = static_cast<int>((key >> 30) & 0x3FFF);
        const auto color = static_cast<size_t>((key >> 16) & 0x3FFF);
        const auto background = static_cast<size_t>((key >> 2) & 0x3FFF);
        const auto separate = [this] {
            if (!css.empty()) {
                css.push_back(';');
            }
        };
        if (font != 0xFFFF) {
            AppendFontFamily(css, info->fonts[font].name);
        }
        if (size != 0) {
            separate();
            AppendFontSize(css, size);
        }
        if (color != 0 && color < info->colors.size() && !info->colors[color].automatic) {
            separate();
            css += "color:";
            AppendColor(css, info->colors[color]);
        }
        if (background != 0 && background < info->colors.size() &&
            !info->colors[background].automatic) {
            separate();
            css += "background-color:";
            AppendColor(css, info->colors[background]);
        }
        if ((key & 2) != 0) {
            separate();
            css += "text-transform:uppercase";
        }
        if ((key & 1) != 0) {
            separate();
            css += "font-variant:small-caps";
        }
    }

    void CloseElement(const Element& e) {
        static constexpr const char* kClose[] = {"</a>", "</strong>", "</em>",  "</u>",
                                                 "</s>", "</sup>",    "</sub>", "</span>"};
        out += kClose[e.tag];
    }

    // Closes from the innermost element outwards until `depth` are left; 0 closes them all.
    void CloseTo(size_t depth) {
        while (open.size() > depth) {
            CloseElement(open.back());
            open.pop_back();
        }
    }

    // Keeps the outer elements that both stacks share and replaces the rest. Going from strong, em
    // to strong, u closes em and opens u. Going from strong, em to em alone closes both and opens
    // em again, since the first entries already differ.
    void Reconcile(const std::vector<Element>& want) {
        size_t common = 0;
        while (common < open.size() && common < want.size() && open[common] == want[common]) {
            ++common;
        }
        CloseTo(common);
        for (size_t i = common; i < want.size(); ++i) {
            OpenElement(want[i]);
            open.push_back(want[i]);
        }
    }

    void WritePicture(const Picture& p) {
        if (options.images == ImageMode::kNone) {
            return;
        }
        // A picture of another format or without data still gets an img element, with its size if
        // known but no src, so that its place in the text stays visible in the markup.
        const bool image = p.format != PictureFormat::kOther && !p.bytes.empty();
        std::string src;
        // The callback is skipped in the first pass of a page, where pageHead is set, so a picture
        // is saved once and not twice. An empty result leaves out the src attribute.
        if (image && options.images == ImageMode::kFiles && options.save_picture &&
            options.pageHead == nullptr) {
            src = options.save_picture(p);
        }
        out += "<img";
        if (image && options.images == ImageMode::kInline) {
            out += p.format == PictureFormat::kPng ? " src=\"data:image/png;base64,"
                                                   : " src=\"data:image/jpeg;base64,";
            AppendBase64(out, p.bytes);
            out += '"';
        } else if (!src.empty()) {
            out += " src=\"";
            AppendEscapedAttribute(out, src);
            out += '"';
        }
        out += " alt=\"\"";
        // The size is written when both sides are known; one side alone is dropped.
        if (p.width > 0 && p.height > 0) {
            out += " width=\"";
            AppendNumber(out, p.width);
            out += "\" height=\"";
            AppendNumber(out, p.height);
            out += '"';
        }
        out += '>';
    }

    void WriteInlines(const Paragraph& p) {
        // Moves the element stack from item to item, so formatting shared by neighbors is not
        // closed between them. The stack is empty before the first item and again after the last,
        // which lets the caller close the paragraph's own tag.
        for (const Inline& item : p.inlines) {
            if (item.kind == InlineKind::kNoteReference) {
                // The reference is a link of its own, and HTML does not allow one link inside
                // another, so all open elements end first. The next item opens what it needs
                // again. The ids pair with those WriteNotes gives out, which count from 1.
                CloseTo(0);
                out += "<sup><a href=\"#fn-";
                AppendNumber(out, item.index);
                out += "\" id=\"fnref-";
                AppendNumber(out, item.index);
                out += "\">";
                AppendNumber(out, item.index);
                out += "</a></sup>";
                continue;
            }
            Elements(item, want);
            Reconcile(want);
            if (item.kind == InlineKind::kAnchor) {
                out += "<span id=\"";
                // For an anchor, the item's range in the paragraph's text holds the name and not
                // text to show, so it goes into the id.
                AppendEscapedAttribute(
                    out, std::string_view(p.text).substr(item.begin, item.end - item.begin));
                out += "\"></span>";
                continue;
            }
            switch (item.kind) {
                case InlineKind::kText:
                    AppendEscapedText(
                        out, std::string_view(p.text).substr(item.begin, item.end - item.begin));
                    break;
                case InlineKind::kLineBreak:
                    out += "<br>";
                    break;
                case InlineKind::kTab:
                    out += "<span";
                    // HTML would fold a bare tab into a single space; white-space:pre keeps it as
                    // a tab.
                    css = "white-space:pre";
                    AppendStyle(css);
                    out += ">\t</span>";
                    break;
                case InlineKind::kPicture:
                    // Picture indexes count from 0, unlike those of notes. An index past the end
                    // writes nothing.
                    if (item.index < p.pictures.size()) {
                        WritePicture(p.pictures[item.index]);
                    }
                    break;
                default:
                    break;
            }
        }
        CloseTo(0);
    }

    // ---- paragraphs and lists ----

    void ParagraphStyle(const Paragraph& p, bool listItem) {
        // Collects the declarations for the paragraph's own element. Values that match the default
        // are left out, so a plain paragraph ends up with an empty css and no attribute.
        css.clear();
        const ParagraphFormat& f = p.format;
        const auto add = [this](const char* property) {
            if (!css.empty()) {
                css.push_back(';');
            }
            css += property;
        };
        static constexpr const char* kAlign[] = {"", "text-align:center", "text-align:right",
                                                 "text-align:justify"};
        if (f.alignment != Alignment::kLeft) {
            add(kAlign[static_cast<int>(f.alignment)]);
        }
        // The list element already indents its items, so an item leaves out its left and
        // first-line indents.
        if (!listItem) {
            if (f.left != 0) {
                add("margin-left:");
                AppendPoints(css, f.left);
            }
            if (f.first != 0) {
                add("text-indent:");
                AppendPoints(css, f.first);
            }
        }
        if (f.right != 0) {
            add("margin-right:");
            AppendPoints(css, f.right);
        }
        if (f.before > 0) {
            add("margin-top:");
            AppendPoints(css, f.before);
        }
        if (f.after > 0) {
            add("margin-bottom:");
            AppendPoints(css, f.after);
        }
        if (f.line != 0) {
            if (f.lineMultiple && f.line > 0) {
                add("line-height:");
                // A multiple is counted in 240ths of a line: 360 gives 1 and 120 * 100 / 240 = 50,
                // so "1.50"; 276 gives "1.15". Both digits are written, so that 250 becomes "1.04"
                // and not "1.4".
                AppendNumber(css, f.line / 240);
                const int hundredths = f.line % 240 * 100 / 240;
                if (hundredths != 0) {
                    css.push_back('.');
                    css.push_back(static_cast<char>('0' + hundredths / 10));
                    css.push_back(static_cast<char>('0' + hundredths % 10));
                }
            } else if (!f.lineMultiple) {
                add("line-height:");
                // A height in twips may be negative; its sign is dropped, as CSS has no negative
                // line height. The widening comes before the minus so that it cannot overflow.
                AppendPoints(css, f.line < 0 ? -int64_t{f.line} : f.line);
            }
        }
        if (f.pageBreakBefore) {
            add("break-before:page");
        }
        // Adds the values of the last ChooseBase call, which therefore has to come before this
        // method and for the same paragraph.
        BaseStyle();
    }

    void CloseLists(ListState& lists, size_t depth) {
        // Ends the open item together with its list. The item of the level above stays open, so
        // the caller can end it, or continue it, as needed. No line end is written after the last
        // list; callers add it where they want one.
        while (lists.open.size() > depth) {
            const bool ordered = lists.open.back().style != ListStyle::kBullet;
            out += ordered ? "</li>\n</ol>" : "</li>\n</ul>";
            lists.open.pop_back();
        }
        if (depth == 0) {
            // Lists closed at the outermost level end a line of their own.
        }
    }

    // Writes just the start tag; the caller records the list in ListState and opens the item. A
    // bullet list returns early because it has no number or type.
    void OpenList(int key, int level, ListStyle style, int start, bool ownNumber) {
        if (style == ListStyle::kBullet) {
            out += "<ul>";
            return;
        }
        out += "<ol";
        // The count covers items already written under this key and level, not the one about to
        // come. A list starting at 1 that was interrupted after three items continues with 1 + 3 =
        // 4, so start="4". With ownNumber, `start` is already the number of this item and the
        // count is not added.
        const int count = numbered[{key, level}];
        const int first = ownNumber ? start : start + count;
        if (first != 1) {
            out += " start=\"";
            AppendNumber(out, first);
            out += '"';
        }
        static constexpr const char* kTypes[] = {
            "", "", " type=\"a\"", " type=\"A\"", " type=\"i\"", " type=\"I\""};
        out += kTypes[static_cast<int>(style)];
        out += '>';
    }

    void WriteListItem(const Paragraph& p, ListState& lists) {
        const ListMark& m = p.list;
        // Brings the level into 0 to 8 for a damaged or odd document; the value is used below for
        // both comparing and numbering.
        const size_t level = static_cast<size_t>(std::clamp(m.level, 0, 8));
        // Lists of another key end here, and so do deeper levels and a level whose kind
        // changes. A level opens its list inside the item of the level above when there is
        // one; a level whose parents are not open stands on its own.
        size_t keep = 0;
        // With levels 0, 1 and 2 open and an item for level 1 of the same kind, levels 0 and 1 are
        // kept and 2 is closed. If the kind at level 1 differs, only level 0 is kept and a new
        // list is opened inside its item.
        while (keep < lists.open.size() && lists.open[keep].key == m.key &&
               (lists.open[keep].level < static_cast<int>(level) ||
                (lists.open[keep].level == static_cast<int>(level) &&
                 lists.open[keep].style == m.style))) {
            ++keep;
        }
        CloseLists(lists, keep);
        // The item's level is already open, so the previous item ends and the new one follows it
        // in the same list. Otherwise a list is opened, inside the item above if one is left.
        if (!lists.open.empty() && lists.open.back().level == static_cast<int>(level)) {
            out += "</li>\n";
        } else {
            OpenList(m.key, static_cast<int>(level), m.style, m.start, m.ownNumber);
            lists.open.push_back({m.key, m.style, static_cast<int>(level)});
        }
        // Numbering of deeper levels restarts after an item of this one.
        ++numbered[{m.key, static_cast<int>(level)}];
        // The map is ordered by key and then level, so the deeper levels of this list directly
        // follow its entry. The loop stops at the first entry of another key.
        for (auto it = numbered.upper_bound({m.key, static_cast<int>(level)});
             it != numbered.end() && it->first.first == m.key;) {
            it = numbered.erase(it);
        }
        out += "<li";
        // The order is fixed: the base is chosen, the style is built from it, the attribute is
        // written, and then the content, which overwrites css.
        ChooseBase(p);
        ParagraphStyle(p, true);
        AppendStyle(css);
        out += '>';
        // A heading inside a list keeps its heading element, nested in the item. The item stays
        // open after this method; the next item or CloseLists ends it.
        if (p.heading > 0) {
            out += '<';
            out += HeadingTag(p.heading);
            out += '>';
            WriteInlines(p);
            out += "</";
            out += HeadingTag(p.heading);
            out += '>';
        } else {
            WriteInlines(p);
        }
    }

    void WriteParagraph(const Paragraph& p, ListState& lists) {
        // A key of 0 means the paragraph is in no list. List keys must therefore not be 0.
        if (p.list.key != 0) {
            WriteListItem(p, lists);
            return;
        }
        // A paragraph outside a list ends all lists of this container. A later item of the same
        // list opens a new element and takes up the count from `numbered`.
        if (!lists.open.empty()) {
            CloseLists(lists, 0);
            out += '\n';
        }
        const char* tag = HeadingTag(p.heading);
        out += '<';
        out += tag;
        if (p.format.rtl) {
            out += " dir=\"rtl\"";
        }
        ChooseBase(p);
        ParagraphStyle(p, false);
        AppendStyle(css);
        out += '>';
        // A paragraph element without content has no height in a browser. The break keeps the
        // blank line of the document.
        if (p.Empty()) {
            out += "<br>";
        } else {
            WriteInlines(p);
        }
        out += "</";
        out += tag;
        out += ">\n";
    }

    void WriteBlocks(const std::vector<Block>& blocks) {
        // The blocks get list state of their own, so a list in a note cannot join one open in the
        // body. The item counts in `numbered` are shared, however, and run on across containers.
        ListState lists;
        for (const Block& b : blocks) {
            WriteBlock(b, lists);
        }
        CloseLists(lists, 0);
    }

    void WriteBlock(const Block& b, ListState& lists) {
        // A table ends the lists of its container first, so it is written beside them and not
        // inside their last item.
        if (b.table) {
            if (!lists.open.empty()) {
                CloseLists(lists, 0);
                out += '\n';
            }
            WriteTable(*b.table);
        } else {
            WriteParagraph(b.paragraph, lists);
        }
    }

    // ---- tables ----

    struct Placed {
        // A cell of the written table, which may stand for several merged cells of the document.
        // The pointers lead into the Table being written and hold while WriteTable runs. `format`
        // is null when the row has more cells than cell formats, and `left` is the cell's left
        // edge in twips.
        const CellFormat* format = nullptr;
        int32_t left = 0;
        int colspan = 1;
        int rowspan = 1;
        std::vector<const Cell*> cells;
    };

    void BorderStyle(const char* side, const Border& b) {
        // Style 0 is no border. The other values index the table of line kinds below, so they must
        // stay within 1 to 4.
        if (b.style == 0) {
            return;
        }
        static constexpr const char* kStyles[] = {"", "solid", "double", "dotted", "dashed"};
        if (!css.empty()) {
            css.push_back(';');
        }
        css += "border-";
        css += side;
        css += ':';
        // 15 twips make a CSS pixel, as 1440 twips and 96 pixels both make an inch. A width of 30
        // gives 2px, and thinner lines are raised to 1px. A double border gets at least 3px, which
        // leaves room for two lines and the gap between them.
        const int px = std::max(1, b.width / 15);
        AppendNumber(css, b.style == 2 ? std::max(3, px) : px);
        css += "px ";
        css += kStyles[b.style];
        // Without a color of its own, the border takes the text color, which is the CSS default.
        if (b.color != 0 && static_cast<size_t>(b.color) < info->colors.size() &&
            !info->colors[static_cast<size_t>(b.color)].automatic) {
            css.push_back(' ');
            AppendColor(css, info->colors[static_cast<size_t>(b.color)]);
        }
    }

    void CellStyle(const Placed& c) {
        css.clear();
        if (c.format == nullptr) {
            return;
        }
        const CellFormat& f = *c.format;
        // The width is the distance between the cell's edges. The format belongs to the first cell
        // of a merge, so for a cell across several columns its right edge would give the width of
        // the first column alone; such a cell states none.
        if (f.right > c.left && c.colspan == 1) {
            css += "width:";
            AppendPoints(css, f.right - c.left);
        }
        BorderStyle("top", f.top);
        BorderStyle("left", f.left);
        BorderStyle("bottom", f.bottom);
        BorderStyle("right", f.rightBorder);
        if (f.shading != 0 && static_cast<size_t>(f.shading) < info->colors.size() &&
            !info->colors[static_cast<size_t>(f.shading)].automatic) {
            if (!css.empty()) {
                css.push_back(';');
            }
            css += "background-color:";
            AppendColor(css, info->colors[static_cast<size_t>(f.shading)]);
        }
        if (f.valign != VerticalAlignment::kTop) {
            if (!css.empty()) {
                css.push_back(';');
            }
            css += f.valign == VerticalAlignment::kMiddle ? "vertical-align:middle"
                                                          : "vertical-align:bottom";
        }
    }

    void WriteTable(const Table& t) {
        // Cells placed into the grid: merged cells join the first of their merge.
        std::vector<std::vector<Placed>> rows(t.rows.size());
        // Cells are found by their right edge, since rows may split differently and the same
        // column can have another index. Row and cell numbers are stored and not pointers, because
        // the row's vector moves its cells as it grows.
        std::map<int64_t, std::pair<size_t, size_t>> vertical;  // edge: row, cell of a merge
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const Row& row = t.rows[r];
            std::map<int64_t, std::pair<size_t, size_t>> next;
            int32_t left = row.format.left;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                const CellFormat* f = i < row.format.cells.size() ? &row.format.cells[i] : nullptr;
                const int64_t edge = f != nullptr ? f->right : (int64_t{1} << 40) + int64_t(i);
                std::vector<Placed>& placed = rows[r];
                // The cell widens its left neighbor and adds its content there. At the start of a
                // row there is no neighbor to join, so it is written as a cell of its own.
                if (f != nullptr && f->horizontal == Merge::kContinue && !placed.empty()) {
                    placed.back().colspan++;
                    placed.back().cells.push_back(&row.cells[i]);
                    left = f->right;
                    continue;
                }
                if (f != nullptr && f->vertical == Merge::kContinue) {
                    const auto it = vertical.find(edge);
                    // A cell that continues a merge joins it if the row directly above had that
                    // merge at the same edge. Header and body rows go into different sections,
                    // which a rowspan cannot cross, so the merge also ends there. A cell that
                    // finds no merge becomes an ordinary cell.
                    if (it != vertical.end() &&
                        t.rows[it->second.first].format.header == row.format.header) {
                        Placed& first = rows[it->second.first][it->second.second];
                        // With a first cell at edge 2000 and cells continuing it in the next two
                        // rows, the first ends up with rowspan 3. The count is complete once all
                        // rows are placed, which is why nothing is written before that.
                        first.rowspan++;
                        first.cells.push_back(&row.cells[i]);
                        // Passes the merge on to the next row, still pointing at its first cell.
                        next[edge] = it->second;
                        left = f->right;
                        continue;
                    }
                }
                Placed& c = placed.emplace_back();
                c.format = f;
                c.left = left;
                c.cells.push_back(&row.cells[i]);
                if (f != nullptr) {
                    left = f->right;
                    if (f->vertical == Merge::kFirst) {
                        next[edge] = {r, placed.size() - 1};
                    }
                }
            }
            // Replaces the merges instead of adding to them, so a merge that this row did not
            // continue is over.
            vertical = std::move(next);
        }
        out += "<table";
        css = "border-collapse:collapse";
        if (!t.rows.empty()) {
            // The first row's alignment stands for the whole table. Automatic margins on both
            // sides center it, and one on the left alone pushes it to the right.
            const Alignment a = t.rows.front().format.alignment;
            if (a == Alignment::kCenter) {
                css += ";margin-left:auto;margin-right:auto";
            } else if (a == Alignment::kRight) {
                css += ";margin-left:auto";
            }
        }
        AppendStyle(css);
        out += ">\n";
        size_t r = 0;
        if (t.rows.front().format.header) {
            out += "<thead>\n";
            // Header rows count as such at the top of the table. One that follows a body row is
            // written in the body with ordinary cells.
            for (; r < t.rows.size() && t.rows[r].format.header; ++r) {
                WriteRow(rows[r], true);
            }
            out += "</thead>\n";
        }
        if (r < t.rows.size()) {
            out += "<tbody>\n";
            for (; r < t.rows.size(); ++r) {
                WriteRow(rows[r], false);
            }
            out += "</tbody>\n";
        }
        out += "</table>\n";
    }

    void WriteRow(const std::vector<Placed>& cells, bool header) {
        out += "<tr>";
        // The cells come ready placed, so a row whose cells all joined merges from above is
        // written as an empty tr that still takes up its row for the rowspan.
        const char* tag = header ? "th" : "td";
        for (const Placed& c : cells) {
            out += '<';
            out += tag;
            if (c.colspan > 1) {
                out += " colspan=\"";
                AppendNumber(out, c.colspan);
                out += '"';
            }
            if (c.rowspan > 1) {
                out += " rowspan=\"";
                AppendNumber(out, c.rowspan);
                out += '"';
            }
            CellStyle(c);
            AppendStyle(css);
            out += '>';
            // One list state for all merged parts of the cell, so a list can run on from one part
            // to the next. It is closed before the cell's tag, because markup must not reach
            // across cells.
            ListState lists;
            for (const Cell* cell : c.cells) {
                for (const Block& b : cell->blocks) {
                    WriteBlock(b, lists);
                }
            }
            CloseLists(lists, 0);
            out += "</";
            out += tag;
            out += '>';
        }
        out += "</tr>\n";
    }

    // ---- the page ----

    void WriteNotes(const std::vector<std::vector<Block>>& notes) {
        // Without notes there is no section at all.
        if (notes.empty()) {
            return;
        }
        out += "<section class=\"notes\">\n<hr>\n<ol>\n";
        for (size_t n = 0; n < notes.size(); ++n) {
            // The id is the target of the reference with the same number in the text, and the link
            // after the note's blocks leads back to that reference. The position in `notes` must
            // therefore agree with the numbers the references carry.
            out += "<li id=\"fn-";
            AppendNumber(out, static_cast<int64_t>(n + 1));
            out += "\">";
            WriteBlocks(notes[n]);
            out += "<a href=\"#fnref-";
            AppendNumber(out, static_cast<int64_t>(n + 1));
            out += "\">\xE2\x86\xA9</a></li>\n";
        }
        out += "</ol>\n</section>\n";
    }

    std::string Head() const {
        // Needs `info` and the full set of classes, so it is called when the whole document has
        // been written.
        std::string head = "<!DOCTYPE html>\n<html";
        if (const char* tag = LanguageTag(info->language)) {
            head += " lang=\"";
            head += tag;
            head += '"';
        }
        head += ">\n<head>\n<meta charset=\"utf-8\">\n<title>";
        // The document's own title comes first; the one from the options fills in when it has
        // none.
        AppendEscapedText(head, info->title.empty() ? options.title : info->title);
        head += "</title>\n";
        if (!options.stylesheet.empty()) {
            head += "<link rel=\"stylesheet\" href=\"";
            AppendEscapedAttribute(head, options.stylesheet);
            head += "\">\n";
        }
        head += "<style>\n";
        // A stylesheet of the caller's replaces these general rules. The numbered classes below
        // are written in both cases, since the elements of the body refer to them.
        if (options.stylesheet.empty()) {
            head += "body{";
            if (info->defaultFont >= 0 &&
                static_cast<size_t>(info->defaultFont) < info->fonts.size() &&
                !info->fonts[static_cast<size_t>(info->defaultFont)].name.empty()) {
                std::string family;
                AppendFontFamily(family, info->fonts[static_cast<size_t>(info->defaultFont)].name);
                head += family;
                head += ';';
            }
            head +=
                "font-size:12pt}\np,h1,h2,h3,h4,h5,h6{margin:0}\n"
                "table{border-collapse:collapse}\ntd,th{vertical-align:top;padding:0 5.4pt;"
                "text-align:left;font-weight:normal}\n";
        }
        // Position i holds the style with number i + 1, the same number AppendStyle put into the
        // class attribute.
        for (size_t i = 0; i < classOrder.size(); ++i) {
            head += ".s";
            AppendNumber(head, static_cast<int64_t>(i + 1));
            head += '{';
            // The declarations come from the writer's own properties and escaped names.
            head += *classOrder[i];
            head += "}\n";
        }
        head += "</style>\n</head>\n<body>\n";
        return head;
    }
};

Html5Writer::Html5Writer(const WriterOptions& options, std::function<void(std::string_view)> write)
    : impl_(new Impl) {
    // The options are copied, but knownHead and pageHead remain pointers to the caller's strings,
    // which have to outlive the writer's work.
    impl_->options = options;
    impl_->write = std::move(write);
}

Html5Writer::~Html5Writer() {
    delete impl_;
}

void Html5Writer::OnBlock(const Block& block, const DocumentInfo& info) {
    // Set before the block is written, as the methods below read it. The body's list state lives
    // on between calls, so consecutive list items that arrive as separate blocks share one list.
    impl_->info = &info;
    impl_->WriteBlock(block, impl_->bodyLists);
    impl_->Flush();
}

void Html5Writer::OnEnd(const std::vector<std::vector<Block>>& notes, const DocumentInfo& info) {
    Impl& w = *impl_;
    w.info = &info;
    // The last block may have been a list item, whose lists are still open and must end before the
    // notes begin.
    if (!w.bodyLists.open.empty()) {
        w.CloseLists(w.bodyLists, 0);
        w.out += '\n';
    }
    w.WriteNotes(notes);
    // The notes are written even in the first pass of a page, because their styles need classes
    // too. After that the head is complete and the text is dropped.
    if (w.options.pageHead != nullptr) {
        *w.options.pageHead = w.Head();
        w.out.clear();
        return;
    }
    if (w.options.standalone) {
        if (w.options.knownHead != nullptr) {
            // A body too short for a flush has not sent its head yet; after a flush this does
            // nothing.
            w.WriteHeadOnce();
        } else {
            // The single-pass page: its body was held in `out`, so the head built from its classes
            // can still go out first.
            w.write(w.Head());
        }
        w.out += "</body>\n</html>\n";
    }
    w.write(w.out);
    w.out.clear();
}

}  // namespace plenq::document
