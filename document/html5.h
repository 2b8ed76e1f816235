// The conversion to HTML5 with its output handed out in pieces, for the tool.
#pragma once

#include <functional>
#include <string_view>

#include "document/html5_writer.h"
#include "document/reader.h"

namespace plenq::document {

// Reads the document and writes its HTML to `write` in pieces as it goes (a page reads the
// document twice: first for the classes its head names; a fragment with enough groups to nest
// too deep is read once without output first). Raises RunTimeError as ReadRtf does, before
// anything is written.
void ConvertToHtml5(std::string_view bytes, TextBytes textBytes, const WriterOptions& options,
                    const std::function<void(std::string_view)>& write);

}  // namespace plenq::document
