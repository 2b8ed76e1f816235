// rtf2html FILE [OPTIONS]: prints the HTML fragment of an RTF file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <plenq/converter.h>
#include <plenq/sink.h>
#include <plenq/version.h>

// Writes the HTML to standard output piece by piece, as the converter hands it out.
class StandardOutput final : public plenq::Sink {
  public:
    void Write(std::string_view piece) override {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
};

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: rtf2html FILE [OPTIONS]   (plenq %s)\n", PLENQ_VERSION_STRING);
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rtf2html: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string rtf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        StandardOutput out;
        plenq::ConvertRtfToHtml(rtf, plenq::ParseHtmlOptions(argc > 2 ? argv[2] : ""), out);
    } catch (const plenq::RunTimeError& e) {
        std::fprintf(stderr, "rtf2html: error %d: %s\n", e.number(), e.description());
        return 3;
    }
    return 0;
}
