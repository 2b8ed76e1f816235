// The document model: what the reader makes of an RTF document and the HTML5 writer writes.
//
// The body is a sequence of blocks (paragraphs and tables); the reader hands each top-level
// block to the writer as soon as it is complete and lets it go, so a document is never held
// whole. Tables hold rows, rows cells, cells blocks again (nested tables). Text is UTF-8,
// already decoded from the document's code pages; inline items point into their paragraph's
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plenq::document {

enum class Underline : uint8_t { kNone, kSingle, kDouble, kDotted, kDashed, kWavy, kThick, kWord };

// Character formatting, scoped by groups. Colour 0 and background 0 are "automatic".
struct CharFormat {
    int32_t font = -1;  // index into the font table; -1: the document's default font
    int16_t size = 24;  // half-points
    int16_t color = 0;
    int16_t background = 0;
    Underline underline = Underline::kNone;
    int8_t vertical = 0;  // 1 superscript, -1 subscript
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool doubleStrike = false;
    bool caps = false;
    bool smallCaps = false;
    bool hidden = false;

    bool operator==(const CharFormat&) const = default;
};

enum class Alignment : uint8_t { kLeft, kCenter, kRight, kJustify };

// How a list paragraph's marker looks: a bullet or one of the numberings of <ol type>.
enum class ListStyle : uint8_t {
    kBullet,
    kDecimal,
    kLowerAlpha,
    kUpperAlpha,
    kLowerRoman,
    kUpperRoman
};

struct ListMark {
    int key = 0;    // 0: not a list paragraph; paragraphs of one list share a key
    int level = 0;  // 0 to 8
    ListStyle style = ListStyle::kBullet;
    int start = 1;
    bool ownNumber = false;  // start is this item's own number (from its marker text)
};

// Paragraph properties. Lengths are twips.
struct ParagraphFormat {
    Alignment alignment = Alignment::kLeft;
    int32_t left = 0;
    int32_t right = 0;
    int32_t first = 0;
    int32_t before = 0;
    int32_t after = 0;
    int32_t line = 0;  // 0: single; > 0 at least, < 0 exactly; with lineMultiple, 240 = single
    bool lineMultiple = false;
    bool pageBreakBefore = false;
    bool rtl = false;
    bool inTable = false;
    int32_t tableLevel = 0;  // \itap
    int32_t style = 0;
    int32_t outline = -1;  // \outlinelevel, -1 for none
    int32_t list = -1;     // \ls, -1 for none
    int32_t listLevel = 0;
    // The older numbering (\pn): 0 none, otherwise its level + 1; bullet or numbered.
    int8_t pnLevel = 0;
    ListStyle pnStyle = ListStyle::kBullet;
    int32_t pnStart = 1;
};

enum class InlineKind : uint8_t { kText, kLineBreak, kTab, kPicture, kNoteReference, kAnchor };

struct Inline {
    InlineKind kind = InlineKind::kText;
    CharFormat format;
    uint32_t link = 0;   // 1 + index into the document's links, 0 for none
    uint32_t begin = 0;  // kText, kAnchor: the paragraph text [begin, end)
    uint32_t end = 0;
    uint32_t index = 0;  // kPicture: index into the paragraph's pictures; kNoteReference: number
};

enum class PictureFormat : uint8_t { kPng, kJpeg, kOther };

struct Picture {
    PictureFormat format = PictureFormat::kOther;
    int32_t width = 0;  // CSS pixels, 0 when not known
    int32_t height = 0;
    std::string bytes;  // the image (kPng and kJpeg only)
};

struct Paragraph {
    ParagraphFormat format;
    int heading = 0;  // 1 to 6, or 0
    ListMark list;
    std::string text;
    std::vector<Inline> inlines;
    std::vector<Picture> pictures;

    bool Empty() const { return inlines.empty(); }
};

enum class Merge : uint8_t { kNone, kFirst, kContinue };
enum class VerticalAlignment : uint8_t { kTop, kMiddle, kBottom };

struct Border {
    uint8_t style = 0;  // 0 none, 1 solid, 2 double, 3 dotted, 4 dashed
    int16_t width = 0;  // twips
    int16_t color = 0;
};

// A cell's definition in its row (\cellx and the cell words before it).
struct CellFormat {
    int32_t right = 0;  // right edge, twips from the row's start
    Merge horizontal = Merge::kNone;
    Merge vertical = Merge::kNone;
    VerticalAlignment valign = VerticalAlignment::kTop;
    int16_t shading = 0;  // colour index, 0 none
    Border top, left, bottom, rightBorder;
};

struct RowFormat {
    bool header = false;
    Alignment alignment = Alignment::kLeft;
    int32_t left = 0;
    std::vector<CellFormat> cells;
};

struct Table;

struct Block {
    Paragraph paragraph;           // when table is null
    std::unique_ptr<Table> table;  // a table block
};

struct Cell {
    std::vector<Block> blocks;
};

struct Row {
    RowFormat format;
    std::vector<Cell> cells;
};

struct Table {
    std::vector<Row> rows;
};

struct Font {
    std::string name;  // UTF-8, at most kMaxFontName bytes
    int codePage = 1252;
};

struct Color {
    uint8_t red = 0, green = 0, blue = 0;
    bool automatic = true;
};

// What the whole document shares: the tables the blocks refer to, and its metadata.
struct DocumentInfo {
    std::vector<Font> fonts;  // by index (CharFormat::font); fontNumbers maps \fN
    std::vector<Color> colors;
    std::vector<std::string> links;  // hrefs, checked and ready to write
    std::string title;
    int language = 0;  // Windows language id, 0 when not given
    int defaultFont = -1;
};

constexpr size_t kMaxFontName = 64;

}  // namespace plenq::document
