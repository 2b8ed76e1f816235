// Readers of the colour table and the font table groups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plenq::converter {

// Colour n of the document as six (or more) upper-case hexadecimal digits, red, green, blue;
// element 0 stays empty. Raises RunTimeError 13 or 5 on malformed entries.
void ParseColorTable(std::u16string_view group, std::vector<std::u16string>& ColorTable);

// Face names by font number from 0. Raises RunTimeError 5 when a name has no ";".
void ParseFontTable(std::u16string_view group, std::vector<std::u16string>& FontTable);

}  // namespace plenq::converter
