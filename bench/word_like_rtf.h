// Generators of RTF documents for the benchmark: Word-like documents and pathological inputs.
// The output depends only on the arguments, so runs are comparable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace plenq::bench {

// Small deterministic generator; the quality of the randomness does not matter here.
class Random {
  public:
    // Each xorshift step is reversible and maps only zero to zero, so from the non-zero seed the
    // state never becomes zero, where it would stay for good. There is no other state, so a fresh
    // Random repeats the same sequence.
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // `n` must not be zero. The result lies in 0 to n - 1.
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint32_t state_ = 2463534242u;
};

// Collects the document, and streams it to `file` in 1 MB pieces when one is given. With
// `oneLine` the CR and LF characters are left out, so the document is a single line.
class Output {
  public:
    explicit Output(std::FILE* file = nullptr, bool oneLine = false)
        : file_(file), oneLine_(oneLine) {}
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Put(const char* s, size_t n) {
        if (oneLine_) {
            for (size_t i = 0; i < n; ++i) {
                if (s[i] != '\r' && s[i] != '\n') {
                    buffer_.push_back(s[i]);
                    ++written_;
                }
            }
        } else {
            buffer_.append(s, n);
            written_ += n;
        }
        if (file_ != nullptr && buffer_.size() >= (1u << 20)) {
            Flush();
        }
    }
    void Flush() {
        if (file_ != nullptr) {
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
            buffer_.clear();
        }
    }
    uint64_t written() const { return written_; }
    // The document, when no file was given.
    const std::string& Text() const { return buffer_; }

  private:
    std::FILE* file_;
    bool oneLine_;
    std::string buffer_;
    uint64_t written_ = 0;
};

// "the" is listed twice, so it is drawn twice as often as each other word.
inline const char* const kWords[] = {
    "the",     "quarterly", "report",  "shows",    "that",      "revenue", "grew",
    "in",      "all",       "regions", "customer", "orders",    "were",    "shipped",
    "on",      "time",      "and",     "the",      "warehouse", "stock",   "remained",
    "stable",  "while",     "costs",   "for",      "transport", "rose",    "slightly",
    "because", "of",        "fuel",    "prices",   "meeting",   "minutes", "approved",
};

inline void Header(Output& out) {
    out.Put(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}{\\f1\\froman\\fcharset0 Times New Roman;}"
        "{\\f2\\fmodern\\fcharset0 Courier New;}{\\f3\\fnil\\fcharset2 Symbol;}}\r\n"
        "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green112\\blue192;"
        "\\red0\\green176\\blue80;}\r\n"
        "{\\stylesheet{\\s0\\snext0\\f0\\fs22 Normal;}{\\s1\\sbasedon0\\snext0\\b\\fs32 heading 1;}"
        "{\\*\\cs10\\additive Default Paragraph Font;}}\r\n"
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1"
        "{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3\\fi-360\\li720}\\listid1}}\r\n"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\r\n"
        "{\\info{\\title Quarterly report}{\\author Benchmark}{\\creatim\\yr2024\\mo1\\dy2}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\r\n");
}

// One run of text with some character formatting, escapes and Unicode characters.
inline void Sentence(Output& out, Random& random) {
    const int words = 8 + static_cast<int>(random.Below(12));
    for (int w = 0; w < words; ++w) {
        if (w > 0) {
            out.Put(" ");
        }
        const char* word = kWords[random.Below(sizeof kWords / sizeof kWords[0])];
        // Cases 0 to 7 of 24 add formatting or special characters, so about one word in three gets
        // them. Two numbers are drawn for each word, even where cases 4 and 5 put a fixed text in
        // its place.
        switch (random.Below(24)) {
            case 0:
                out.Put("\\b ");
                out.Put(word);
                out.Put("\\b0");
                break;
            case 1:
                out.Put("{\\i ");
                out.Put(word);
                out.Put("}");
                break;
            case 2:
                out.Put("\\cf2 ");
                out.Put(word);
                out.Put("\\cf0");
                break;
            case 3:
                out.Put("\\fs28 ");
                out.Put(word);
                out.Put("\\fs22");
                break;
            case 4:
                out.Put("caf\\'e9");
                break;
            case 5:
                // Each \' takes exactly two hex digits, so \'ef is one character and "ve" is text
                // again; \'93 and \'94 are the curly quotes of Windows-1252.
                out.Put("na\\'efve \\'93quoted\\'94");
                break;
            case 6:
                out.Put("\\u8364?");
                out.Put(word);
                break;
            case 7:
                out.Put("\\ul ");
                out.Put(word);
                out.Put("\\ulnone");
                break;
            default:
                out.Put(word);
        }
    }
    out.Put(".");
}

// The digits are random, so the data is not a real PNG, only its bulk matters to a reader of RTF:
// 24 rows of 128 digits make 1,536 bytes.
inline void Picture(Output& out, Random& random) {
    out.Put(
        "{\\*\\shppict{\\pict{\\*\\picprop}\\pngblip\\picw2000\\pich1000\\picwgoal1134"
        "\\pichgoal567\r\n");
    static const char kHex[] = "0123456789abcdef";
    for (int line = 0; line < 24; ++line) {
        char row[129];
        for (int i = 0; i < 128; ++i) {
            row[i] = kHex[random.Below(16)];
        }
        // Put measures the row with strlen, so it needs the closing zero.
        row[128] = 0;
        out.Put(row);
        out.Put("\r\n");
    }
    out.Put("}}\r\n");
}

inline void WordLike(Output& out, uint64_t target) {
    Random random;
    Header(out);
    uint64_t paragraph = 0;
    // The size is tested only between paragraphs, so the document ends somewhat above the target.
    // Even a target of 0 gives the header and the closing brace.
    while (out.written() < target) {
        ++paragraph;
        // Drawn for a picture paragraph too, which does not use it. Of the other paragraphs about
        // one in twenty is a heading, three in twenty are list items and the rest are body text.
        const uint32_t kind = random.Below(20);
        if (paragraph % 150 == 0) {
            Picture(out, random);
        } else if (kind == 0) {
            out.Put("\\pard\\qc\\sa200\\b\\fs32 Section ");
            out.Put(std::to_string(paragraph));
            out.Put("\\b0\\fs22\\par\r\n");
        } else if (kind <= 3) {
            out.Put(
                "{\\pntext\\f3\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf3\\pnindent0{\\pntxtb\\'b7}}"
                "\\pard\\fi-360\\li720\\sa200\\f0\\fs22 ");
            Sentence(out, random);
            out.Put("\\par\r\n");
        } else {
            out.Put("\\pard\\sa200\\sl276\\slmult1\\f0\\fs22 ");
            const int sentences = 1 + static_cast<int>(random.Below(4));
            for (int s = 0; s < sentences; ++s) {
                if (s > 0) {
                    out.Put(" ");
                }
                Sentence(out, random);
            }
            if (random.Below(4) == 0) {
                // The first space after \f0 ends the control word; the second one is text.
                out.Put("\\tab\\f1 Total:\\f0  12\\'b0");
            }
            out.Put("\\par\r\n");
        }
    }
    out.Put("}\r\n");
}

// One table row as Word writes it: the row definition, then each cell's paragraphs.
inline void TableRow(Output& out, Random& random, int cells, bool header, bool mergeDown) {
    out.Put("\\trowd\\trgaph108\\trleft-108");
    if (header) {
        out.Put("\\trhdr");
    }
    for (int c = 0; c < cells; ++c) {
        out.Put(
            "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
            "\\clbrdrr\\brdrs\\brdrw10");
        if (c == 0 && mergeDown) {
            out.Put(header ? "\\clvmgf" : "\\clvmrg");
        }
        if (header) {
            out.Put("\\clcbpat4");
        }
        out.Put("\\cellx");
        out.Put(std::to_string(1800 * (c + 1)));
    }
    out.Put("\r\n");
    for (int c = 0; c < cells; ++c) {
        out.Put("\\pard\\intbl\\ql\\f0\\fs20 ");
        if (header) {
            out.Put("\\b Column ");
            out.Put(std::to_string(c + 1));
            out.Put("\\b0");
        } else {
            const int words = 1 + static_cast<int>(random.Below(6));
            for (int w = 0; w < words; ++w) {
                if (w > 0) {
                    out.Put(" ");
                }
                out.Put(kWords[random.Below(sizeof kWords / sizeof kWords[0])]);
            }
            if (random.Below(8) == 0) {
                out.Put(" \\'e9 ");
                out.Put(std::to_string(random.Below(10000)));
            }
        }
        out.Put("\\cell ");
    }
    out.Put("\\row\r\n");
}

// A table-heavy document: tables of 3 to 6 columns with a header row, borders, merged cells
// and now and then a nested table, between short paragraphs.
inline void TableHeavy(Output& out, uint64_t target) {
    Random random;
    Header(out);
    uint64_t table = 0;
    while (out.written() < target) {
        ++table;
        out.Put("\\pard\\sa120\\f0\\fs22 Table ");
        out.Put(std::to_string(table));
        out.Put(": ");
        Sentence(out, random);
        out.Put("\\par\r\n");
        const int cells = 3 + static_cast<int>(random.Below(4));
        const int rows = 4 + static_cast<int>(random.Below(20));
        const bool merge = random.Below(3) == 0;
        TableRow(out, random, cells, true, merge);
        for (int r = 0; r < rows; ++r) {
            if (table % 10 == 0 && r == 1) {
                // A cell holding a table of its own.
                out.Put("\\trowd\\cellx4000\\cellx8000\r\n\\pard\\intbl outer\\par");
                for (int n = 0; n < 3; ++n) {
                    out.Put(
                        "\\pard\\intbl\\itap2 inner a\\nestcell inner b\\nestcell"
                        "{\\*\\nesttableprops\\trowd\\cellx2000\\cellx3800\\nestrow}\r\n");
                }
                out.Put("\\pard\\intbl\\itap1 after\\cell second\\cell\\row\r\n");
                continue;
            }
            TableRow(out, random, cells, false, merge && r == 0);
        }
        out.Put("\\pard\\par\r\n");
    }
    out.Put("}\r\n");
}

// What Word writes before the text of every paragraph and run: the paragraph's and the
// character's properties in full, for the right-to-left and the left-to-right scripts alike.
inline constexpr const char* kWordParagraph =
    "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto"
    "\\adjustright\\rin0\\lin0";
inline constexpr const char* kWordCharacter =
    " \\rtlch\\fcs1 \\af0\\afs20\\alang1025 \\ltrch\\fcs0 \\f0\\fs20\\lang1031\\langfe1033"
    "\\cgrid\\langnp1031\\langfenp1033 ";
inline constexpr const char* kWordRun = "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid4873215 ";

// The definition of a row of `widths.size()` cells as Word writes it, before the cells and
// again in the group that ends the row: row number, borders, widths, padding, then each
// cell's borders, width and right edge.
inline void WordRowDefinition(Output& out, int row, bool header, bool last, bool merge,
                              const int* widths, int cells) {
    out.Put("\\trowd \\irow");
    out.Put(std::to_string(row));
    out.Put("\\irowband");
    out.Put(std::to_string(row));
    if (last) {
        out.Put("\\lastrow ");
    }
    out.Put(
        "\\ltrrow\\ts11\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 \\trbrdrl\\brdrs\\brdrw10 "
        "\\trbrdrb\\brdrs\\brdrw10 \\trbrdrr\\brdrs\\brdrw10 \\trbrdrh\\brdrs\\brdrw10 "
        "\\trbrdrv\\brdrs\\brdrw10 ");
    if (header) {
        out.Put("\\trhdr");
    }
    out.Put(
        "\\trftsWidth1\\trftsWidthB3\\trftsWidthA3\\trautofit1\\trpaddl108\\trpaddr108"
        "\\trpaddfl3\\trpaddft3\\trpaddfb3\\trpaddfr3\\tblrsid4873215\\tbllkhdrrows\\tbllklastrow"
        "\\tbllkhdrcols\\tbllklastcol\\tblind0\\tblindtype3 ");
    int right = -108;
    for (int c = 0; c < cells; ++c) {
        out.Put("\\clvertalt");
        if (c == 0 && merge) {
            out.Put(row == 0 ? "\\clvmgf" : "\\clvmrg");
        }
        out.Put(
            "\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 "
            "\\clbrdrr\\brdrs\\brdrw10 \\cltxlrtb\\clftsWidth3\\clwWidth");
        out.Put(std::to_string(widths[c]));
        out.Put(header ? "\\clcbpat4\\clshdng0 " : "\\clshdrawnil ");
        right += widths[c];
        out.Put("\\cellx");
        out.Put(std::to_string(right));
    }
}

// One cell's text as Word writes it, in runs of their own.
inline void WordCellText(Output& out, Random& random, bool header, int column) {
    out.Put(kWordRun);
    if (header) {
        out.Put("\\b Column ");
        out.Put(std::to_string(column + 1));
        out.Put("}");
        return;
    }
    const int words = 1 + static_cast<int>(random.Below(6));
    for (int w = 0; w < words; ++w) {
        if (w > 0) {
            out.Put(" ");
        }
        out.Put(kWords[random.Below(sizeof kWords / sizeof kWords[0])]);
    }
    out.Put("}");
    switch (random.Below(8)) {
        case 0:
            out.Put("{\\rtlch\\fcs1 \\ab\\af0 \\ltrch\\fcs0 \\b\\insrsid4873215  ");
            out.Put(std::to_string(random.Below(100000)));
            out.Put(",00 \\'80}");
            break;
        case 1:
            out.Put(kWordRun);
            out.Put(" caf\\'e9 \\u8211\\'96 ");
            out.Put(std::to_string(random.Below(1000)));
            out.Put("}");
            break;
        default:
            break;
    }
}

// A table nested in a cell: its cells end in \nestcell, its row definition comes after them
// in \nesttableprops, and \nonesttables holds what readers without nested tables show.
inline void WordNestedTable(Output& out, Random& random) {
    static const int kWidths[] = {1500, 1500};
    for (int r = 0; r < 2; ++r) {
        out.Put(kWordParagraph);
        out.Put("\\intbl\\itap2");
        out.Put(kWordCharacter);
        for (int c = 0; c < 2; ++c) {
            WordCellText(out, random, false, c);
            out.Put(kWordRun);
            out.Put("\\nestcell{\\nonesttables\\par }}");
        }
        out.Put("\r\n");
        out.Put(kWordParagraph);
        out.Put("\\intbl\\itap2");
        out.Put(kWordCharacter);
        out.Put("{\\*\\nesttableprops");
        WordRowDefinition(out, r, false, r == 1, false, kWidths, 2);
        out.Put("\\nestrow}{\\nonesttables\\par }\r\n");
    }
}

// A table-heavy document as Word 2003 and later write it: tables of 3 to 6 columns with a
// header row, borders and merged cells, now and then a table nested in a cell, between
// paragraphs, every paragraph and run with its properties in full and each row's definition
// both before its cells and in the group that ends it.
inline void WordTables(Output& out, uint64_t target) {
    Random random;
    Header(out);
    uint64_t table = 0;
    int widths[6];
    while (out.written() < target) {
        ++table;
        out.Put(kWordParagraph);
        out.Put("\\sa120\\itap0");
        out.Put(kWordCharacter);
        out.Put(kWordRun);
        out.Put("Table ");
        out.Put(std::to_string(table));
        out.Put(": ");
        Sentence(out, random);
        out.Put("}");
        out.Put(kWordRun);
        out.Put("\\par }\r\n");
        const int cells = 3 + static_cast<int>(random.Below(4));
        for (int c = 0; c < cells; ++c) {
            widths[c] = 9500 / cells;
        }
        const int rows = 5 + static_cast<int>(random.Below(20));
        const bool merge = random.Below(3) == 0;
        for (int r = 0; r < rows; ++r) {
            const bool header = r == 0;
            const bool last = r + 1 == rows;
            const bool nested = table % 10 == 0 && r == 2;
            const bool merged = merge && r < 2;
            WordRowDefinition(out, r, header, last, merged, widths, cells);
            out.Put("\r\n");
            for (int c = 0; c < cells; ++c) {
                if (nested && c == 1) {
                    WordNestedTable(out, random);
                    out.Put(kWordParagraph);
                    out.Put("\\intbl\\itap1");
                    out.Put(kWordCharacter);
                    out.Put(kWordRun);
                    out.Put("\\cell }");
                    continue;
                }
                out.Put(kWordParagraph);
                out.Put("\\intbl");
                out.Put(kWordCharacter);
                if (!(merged && r == 1 && c == 0)) {
                    WordCellText(out, random, header, c);
                }
                out.Put(kWordRun);
                out.Put("\\cell }");
            }
            out.Put(kWordParagraph);
            out.Put("\\intbl");
            out.Put(kWordCharacter);
            out.Put(kWordRun);
            WordRowDefinition(out, r, header, last, merged, widths, cells);
            out.Put("\\row }\r\n");
        }
        out.Put(kWordParagraph);
        out.Put("\\itap0");
        out.Put(kWordCharacter);
        out.Put(kWordRun);
        out.Put("\\par }\r\n");
    }
    out.Put("}\r\n");
}

inline void Repeated(Output& out, const char* piece, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        out.Put(piece);
    }
}

// Returns false, with nothing written, for an unknown kind. Several kinds are bare fragments
// without an {\rtf1 header, so the input need not be a complete document.
inline bool Pathological(Output& out, const std::string& kind, uint64_t count) {
    if (kind == "longline") {
        Repeated(out, "\\b bold\\b0  plain \\i it\\i0 ", count);
    } else if (kind == "lfonly") {
        Repeated(out, "\\par some text\n", count);
    } else if (kind == "hex") {
        out.Put("x");
        Repeated(out, "\\'e9", count);
    } else if (kind == "trailingpar") {
        out.Put("{\\rtf1 text");
        Repeated(out, "\\par", count);
        out.Put("}");
    } else if (kind == "braces") {
        Repeated(out, "{", count);
        out.Put("x");
        Repeated(out, "}", count);
    } else if (kind == "nestedbold") {
        Repeated(out, "{\\b ", count);
        out.Put("x");
        Repeated(out, "}", count);
        out.Put("y");
    } else if (kind == "spaces") {
        out.Put("a\\par");
        // The first space only ends the control word \par; the others are text.
        Repeated(out, " ", count);
        out.Put("\\b x");
    } else if (kind == "unicode") {
        Repeated(out, "\\u8364?\\u-10179?\\u-8704?", count);
    } else if (kind == "colortable") {
        out.Put("{\\rtf1{\\colortbl;");
        Repeated(out, "\\red12\\green34\\blue56;", count);
        out.Put("}\\cf1 x}");
    } else if (kind == "reverseoff") {
        // Codes queued before any text, switched off in the reverse order of queueing.
        Repeated(out, "\\b", count / 2);
        // The halves round down, so a count of 5 gives two of each code. In all about 2 * count
        // codes are written.
        Repeated(out, "\\i", count / 2);
        Repeated(out, "\\i0", count / 2);
        Repeated(out, "\\b0", count / 2);
        out.Put(" x");
    } else if (kind == "queuedcolors" || kind == "queuedalign") {
        // Queued codes, then colour or alignment changes replacing the queued opening tag.
        out.Put("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}");
        Repeated(out, "\\b", count);
        // One piece holds two changes, so half the count gives about `count` changes.
        Repeated(out, kind == "queuedcolors" ? "\\cf1 \\cf2 " : "\\qc \\qr ", count / 2);
        out.Put("x");
    } else if (kind == "repeatoff") {
        // The same code switched off again and again around many open codes.
        out.Put("\\b x");
        Repeated(out, "\\i", count);
        out.Put(" y");
        Repeated(out, "\\b0", count);
        out.Put(" z");
    } else if (kind == "listitems") {
        // List items without paragraph ends.
        out.Put("\\b x");
        Repeated(out, "{\\pntext}y", count);
    } else if (kind == "pendingtable") {
        // Open codes held back by a pending table, then many runs of text.
        out.Put("\\i\\qc");
        Repeated(out, "\\b", count);
        out.Put(" x");
        Repeated(out, "\\ul y\\ulnone", count);
    } else if (kind == "longfaces") {
        // Two faces of 1,000 characters, switched back and forth.
        out.Put("{\\fonttbl{\\f0 " + std::string(1000, 'A') + ";}{\\f1 " + std::string(1000, 'B') +
                ";}}");
        Repeated(out, "\\f0 x\\f1 y", count);
    } else {
        return false;
    }
    return true;
}

}  // namespace plenq::bench
