// rtf2html FILE [OPTIONS]: prints the HTML fragment of an RTF file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <plenq/converter.h>
#include <plenq/version.h>

// Exit codes tell the failures apart: 1 for a wrong argument count, 2 for a file that cannot be
// opened, 3 for a conversion error. Messages go to stderr, so stdout carries nothing but HTML.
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
        const std::string html = plenq::ConvertRtfToHtml(rtf, argc > 2 ? argv[2] : "");
        // Written by length, so a zero byte in the HTML does not cut the output short.
        std::fwrite(html.data(), 1, html.size(), stdout);
    } catch (const plenq::RunTimeError& e) {
        std::fprintf(stderr, "rtf2html: error %d: %s\n", e.number(), e.description());
        return 3;
    }
    return 0;
}
