// Helpers of the mail tests: files of the shared mail corpus and little-endian fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plenq::test {

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path MailCorpus() {
    return PLENQ_MAIL_CORPUS_DIR;
}

// The corpus files with this extension, sorted; empty when the corpus is absent.
inline std::vector<std::filesystem::path> MailCorpusFiles(const std::string& extension) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(MailCorpus())) {
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(MailCorpus())) {
        if (entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline uint32_t GetLe32(const std::string& data, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
    }
    return v;
}

inline void PutLe32(std::string& data, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        data[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

}  // namespace plenq::test
