// What a streamed conversion hands its sink, kept for the tests to look at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <plenq/sink.h>

namespace plenq::test {

// Every piece the sink is given, in order.
struct CollectedPieces final : Sink {
    void Write(std::string_view piece) override { pieces.emplace_back(piece); }
    std::string Joined() const {
        std::string all;
        for (const std::string& piece : pieces) {
            all += piece;
        }
        return all;
    }
    std::vector<std::string> pieces;
};

}  // namespace plenq::test
