// In-process speed of the mail readers on the bodies of the mail corpus: decompression of
// their compressed RTF and de-encapsulation of the RTF that encapsulates HTML or text, in MB
// of RTF per second on one thread. Writes the streams and RTF it measures to OUT (for the peers
// that scripts/bench-mail.sh measures on the same bytes).
//   mail_bench CORPUS OUT [SECONDS]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <plenq/mail.h>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Collect(const plenq::MessageBody& body, std::vector<std::string>& rtfs) {
    if (!body.rtf.empty()) {
        rtfs.push_back(body.rtf);
    }
    for (const plenq::MessageBody& inner : body.embedded) {
        Collect(inner, rtfs);
    }
}

// Runs `work` over all items until `seconds` have passed; MB of `bytes` per second.
template <typename Work>
double Rate(double seconds, size_t bytes, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    size_t rounds = 0;
    double elapsed = 0;
    do {
        work();
        ++rounds;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    return static_cast<double>(bytes) * static_cast<double>(rounds) / elapsed / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mail_bench CORPUS OUT [SECONDS]\n");
        return 1;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    std::vector<std::string> rtfs;
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".msg") {
            plenq::MessageOptions options;
            options.embedded = true;
            Collect(plenq::ReadMessage(Read(entry.path()), options), rtfs);
        }
    }
    std::vector<std::string> streams;
    std::vector<std::string> encapsulating;
    size_t rtfBytes = 0;
    size_t encapsulatingBytes = 0;
    const fs::path out = argv[2];
    fs::create_directories(out / "streams");
    fs::create_directories(out / "rtf");
    for (const std::string& rtf : rtfs) {
        streams.push_back(plenq::CompressRtf(rtf));
        rtfBytes += rtf.size();
        Write(out / "streams" / (std::to_string(streams.size()) + ".lzfu"), streams.back());
        if (plenq::FindEncapsulation(rtf) != plenq::Encapsulation::kNone) {
            encapsulating.push_back(rtf);
            encapsulatingBytes += rtf.size();
            Write(out / "rtf" / (std::to_string(encapsulating.size()) + ".rtf"), rtf);
        }
    }
    size_t sink = 0;
    const double decompress = Rate(seconds, rtfBytes, [&] {
        for (const std::string& stream : streams) {
            sink += plenq::DecompressRtf(stream).size();
        }
    });
    const double deencapsulate = Rate(seconds, encapsulatingBytes, [&] {
        for (const std::string& rtf : encapsulating) {
            sink += plenq::Deencapsulate(rtf).content.size();
        }
    });
    std::printf("bodies: %zu (%zu bytes of RTF), %zu encapsulating (%zu bytes)\n", rtfs.size(),
                rtfBytes, encapsulating.size(), encapsulatingBytes);
    std::printf("decompression: %.0f MB/s of RTF\n", decompress);
    std::printf("de-encapsulation: %.0f MB/s of RTF\n", deencapsulate);
    return sink == 0 ? 1 : 0;
}
