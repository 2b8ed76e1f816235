// Readers of the colour table and the font table groups.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/escape_code_pages.h"

namespace plenq::converter {

// Colour n of the document as six (or more) upper-case hexadecimal digits, red, green, blue;
// element 0 stays empty. Raises RunTimeError 13 or 5 on malformed entries.
void ParseColorTable(std::u16string_view group, std::vector<std::u16string>& ColorTable);

// Face names by font number from 0, cleaned of control words and groups, and the code page of
// each font (its "\fcharset", else the document's page). Raises RunTimeError 5 when a name
// has no ";".
void ParseFontTable(std::u16string_view group, const EscapeCodePage& document,
                    std::vector<std::u16string>& FontTable,
                    std::vector<EscapeCodePage>& FontCodePages);

// The code page of every font entry of the table by its number ("\fN"), whatever the numbers
// in between: its "\fcharset", else the document's page. Ascending by number; the first entry
// of a number counts.
std::vector<std::pair<int64_t, EscapeCodePage>> ReadFontCodePages(std::u16string_view group,
                                                                  const EscapeCodePage& document);

}  // namespace plenq::converter
