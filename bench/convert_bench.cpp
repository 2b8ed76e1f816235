// In-process throughput of the converter on generated documents (Google Benchmark): the UTF-16
// form (the DLL's) and the byte form (the tool's) on one thread and on every core.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/word_like_rtf.h"
#include "common/text_encoding.h"
#include "converter/convert_rtf.h"

namespace {

// The result can run past `bytes`, because WordLike compares the size only between paragraphs.
std::u16string Document(uint64_t bytes) {
    plenq::bench::Output out;
    plenq::bench::WordLike(out, bytes);
    return plenq::DecodeWindows1252(out.Text());
}

// `kind` must be a name that Pathological knows; for another one it writes nothing and the
// document is empty.
std::u16string PathologicalDocument(const char* kind, uint64_t count) {
    plenq::bench::Output out;
    plenq::bench::Pathological(out, kind, count);
    return plenq::DecodeWindows1252(out.Text());
}

// Callers build the document first, so only the conversion falls inside the timed loop.
void Run(benchmark::State& state, const std::u16string& rtf, const char16_t* options) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(plenq::ConvertRTF(rtf, options));
    }
    // This counts UTF-16 units, not the two bytes each takes in memory, which keeps the rate
    // comparable with WordLikeBytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}

// The arguments are the document size and the thread count. Real time is used because the default
// CPU time covers only the main thread and would miss work done on others.
void WordLikeBytes(benchmark::State& state) {
    plenq::bench::Output out;
    plenq::bench::WordLike(out, static_cast<uint64_t>(state.range(0)));
    plenq::HtmlOptions options;
    options.threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(plenq::ConvertRtfToHtml(out.Text(), options));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.Text().size()));
}
// Threads 0: one per core.
BENCHMARK(WordLikeBytes)
    ->Args({5 << 20, 1})
    ->Args({5 << 20, 0})
    ->Args({50 << 20, 1})
    ->Args({50 << 20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void WordLike(benchmark::State& state) {
    const std::u16string rtf = Document(static_cast<uint64_t>(state.range(0)));
    Run(state, rtf, u"");
}
BENCHMARK(WordLike)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);

// The generator starts from a fixed state, so this is the same document as the smaller WordLike
// run and the gap between them comes from the options.
void WordLikeWithOptions(benchmark::State& state) {
    const std::u16string rtf = Document(static_cast<uint64_t>(state.range(0)));
    Run(state, rtf, u"+CR+F=3-FF");
}
BENCHMARK(WordLikeWithOptions)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The argument counts repetitions, not bytes: 100000 of "hex" makes 400,001 characters. Tenfold
// counts show whether the time grows faster than the input.
void Pathological(benchmark::State& state, const char* kind) {
    const std::u16string rtf = PathologicalDocument(kind, static_cast<uint64_t>(state.range(0)));
    Run(state, rtf, u"+CR");
}
BENCHMARK_CAPTURE(Pathological, longline, "longline")->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(Pathological, hex, "hex")->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(Pathological, trailingpar, "trailingpar")->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(Pathological, braces, "braces")->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(Pathological, colortable, "colortable")->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
