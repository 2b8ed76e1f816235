// Reading one document through every entry point of the portable reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text_encoding.h"
#include "plaintext/plain_text.h"
#include "plaintext/rtf_reader.h"

namespace plenq::test {

// Collects what the reader hands a sink.
class CollectedText : public Sink {
  public:
    void Write(std::string_view piece) override {
        EXPECT_FALSE(piece.empty()) << "an empty piece";
        text += piece;
        ++pieces;
    }
    std::string text;
    size_t pieces = 0;
};

// The text of a document given as Windows-1252 bytes, in UTF-8, read as UTF-16, as bytes, as
// UTF-8, and handed to a sink a character at a time where the reader allows it: every way
// must give the same text, which is returned.
inline std::string ReadEveryWay(std::string_view windows1252, bool trimmed = false) {
    const std::u16string units = DecodeWindows1252(windows1252);
    const std::string utf8 = EncodeUtf8(units);
    const detail::ReadOptions options{.trimSpaces = trimmed, .flushBytes = 1};

    const std::string fromUnits =
        EncodeUtf8(detail::ReadDocument<char16_t>(std::u16string_view(units), options));
    const std::string fromBytes =
        detail::ReadDocument<char>(detail::Windows1252Text{windows1252}, options);
    const std::string fromUtf8 = detail::ReadDocument<char>(detail::Utf8Text{utf8}, options);
    CollectedText streamed;
    detail::ReadDocument<char>(detail::Windows1252Text{windows1252}, options, streamed);
    CollectedText streamedUtf8;
    detail::ReadDocument<char>(detail::Utf8Text{utf8}, options, streamedUtf8);

    EXPECT_EQ(fromBytes, fromUnits) << "bytes and UTF-16 differ";
    EXPECT_EQ(fromUtf8, fromUnits) << "UTF-8 and UTF-16 differ";
    EXPECT_EQ(streamed.text, fromUnits) << "streamed bytes differ";
    EXPECT_EQ(streamedUtf8.text, fromUnits) << "streamed UTF-8 differs";
    if (trimmed) {
        EXPECT_EQ(ExtractPlainText(windows1252), fromUnits);
        EXPECT_EQ(EncodeUtf8(ExtractPlainText(std::u16string_view(units))), fromUnits);
    }
    return fromUnits;
}

}  // namespace plenq::test
