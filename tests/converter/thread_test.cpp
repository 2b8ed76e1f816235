// Each thread converts with its own state.
#include <string>
#include <thread>
#include <vector>

#include "conversion.h"

namespace plenq::test {
namespace {

constexpr char kRedTable[] = R"({\colortbl;\red255\green0\blue0;})";
constexpr char kArialTable[] = R"({\fonttbl{\f0 Arial;}})";

TEST(ConversionState, EachThreadHasItsOwn) {
    // Threads convert their own documents at the same time, one of them failing half-way
    // through every other round; interleaved state would show up as wrong tags.
    struct Job {
        std::string rtf;
        std::string options;
        std::string html;
    };
    const std::vector<Job> jobs = {
        {std::string(kRedTable) + R"(\pard\qc\cf1\b a\par b\b0 c)", "+CR",
         "<table width=100%><tr><td align=\"center\"><font color=\"#FF0000\"><b>a<br>\r\nb"
         "</b>c</font></td></tr></table>"},
        {std::string(kArialTable) + R"(\f0\fs48\i x\par{\pntext\'b7}y)", "+F=6",
         "<i><font face=\"Arial\">x</font></i><br><li><i><font face=\"Arial\">y</font></i></li>"},
        {R"(\ul\u55357?\u56832? \'e9<)", "", "<u>&#128512; &eacute;&lt;</u>"},
    };
    const std::string failing = R"(\b\bullet x\par\i y\fs99999999999 z)";
    std::vector<int> failures(jobs.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < jobs.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                if (t == 0 && round % 2 == 1 && ErrorOf(failing) != 6) {
                    ++failures[t];
                }
                if (Html(jobs[t].rtf, jobs[t].options) != jobs[t].html) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (size_t t = 0; t < jobs.size(); ++t) {
        EXPECT_EQ(failures[t], 0) << "job " << t << " gave " << Html(jobs[t].rtf, jobs[t].options);
    }
}

}  // namespace
}  // namespace plenq::test
