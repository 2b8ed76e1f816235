// Small documents, one construct each, compared between the control and the portable reader.
#pragma once

#include <string_view>
#include <vector>

struct GeneratedDocument {
    std::string_view name;
    std::string_view rtf;  // Windows-1252 bytes
};

const std::vector<GeneratedDocument>& GeneratedDocuments();
