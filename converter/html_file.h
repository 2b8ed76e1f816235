// The HTML written into a file (declared in the public header), and the forms under a
// conversion's control that the project's own callers use.
#pragma once

#include <plenq/converter.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/convert_rtf.h"

namespace plenq::converter {

uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options, int fd,
                              const ConversionControl& control);
uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options,
                              const std::string& path, const ConversionControl& control);

}  // namespace plenq::converter
