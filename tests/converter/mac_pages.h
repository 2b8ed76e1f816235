// One character of each Mac and DOS page, as Windows' MultiByteToWideChar reads it: shared by
// the converter's and the plain-text reader's tests of those pages.
#pragma once

namespace plenq::test {

struct PageSample {
    int charset;      // the font character set of the page (0: none but the page)
    int page;         // the code page
    const char* rtf;  // its escapes
    char16_t character;
};

inline constexpr PageSample kMacAndDosPages[] = {
    {77, 10000, R"(\'8e)", u'\u00E9'},      // Mac Roman
    {78, 10001, R"(\'83\'56)", u'\u30B7'},  // Japanese
    {79, 10003, R"(\'b0\'a1)", u'\uAC00'},  // Korean
    {80, 10008, R"(\'b0\'a1)", u'\u554A'},  // Simplified Chinese
    {81, 10002, R"(\'a4\'40)", u'\u4E00'},  // Traditional Chinese
    {83, 10005, R"(\'e0)", u'\u05D0'},      // Hebrew
    {84, 10004, R"(\'c7)", u'\u0627'},      // Arabic
    {85, 10006, R"(\'e1)", u'\u03B1'},      // Greek
    {86, 10081, R"(\'da)", u'\u011E'},      // Turkish
    {87, 10021, R"(\'a1)", u'\u0E01'},      // Thai
    {88, 10029, R"(\'80)", u'\u00C4'},      // Central European
    {89, 10007, R"(\'80)", u'\u0410'},      // Cyrillic
    {254, 437, R"(\'82)", u'\u00E9'},       // PC 437
    {255, 850, R"(\'d5)", u'\u0131'},       // OEM, read as 850
};

}  // namespace plenq::test
