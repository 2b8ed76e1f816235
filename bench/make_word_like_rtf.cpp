// Writes RTF documents for the benchmark to standard output.
//   make_word_like_rtf word BYTES     a Word-like document of about BYTES bytes
//   make_word_like_rtf oneline BYTES  the same document without line ends, as one line
//   make_word_like_rtf tables BYTES   a table-heavy document of about BYTES bytes
//   make_word_like_rtf wordtables BYTES  a table-heavy document as Word writes one, every
//                                     paragraph and row with its properties in full
//   make_word_like_rtf KIND COUNT     a pathological input repeated COUNT times, KIND one of
//                                     longline lfonly hex trailingpar braces
//                                     nestedbold spaces unicode colortable
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/word_like_rtf.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_word_like_rtf word|oneline|tables|wordtables BYTES | KIND COUNT\n",
                   stderr);
        return 1;
    }
    const std::string kind = argv[1];
    const uint64_t amount = std::strtoull(argv[2], nullptr, 10);
    plenq::bench::Output out(stdout, kind == "oneline");
    if (kind == "word" || kind == "oneline") {
        plenq::bench::WordLike(out, amount);
    } else if (kind == "tables") {
        plenq::bench::TableHeavy(out, amount);
    } else if (kind == "wordtables") {
        plenq::bench::WordTables(out, amount);
    } else if (!plenq::bench::Pathological(out, kind, amount)) {
        std::fprintf(stderr, "make_word_like_rtf: unknown kind '%s'\n", kind.c_str());
        return 1;
    }
    out.Flush();
    return std::fflush(stdout) == 0 ? 0 : 2;
}
