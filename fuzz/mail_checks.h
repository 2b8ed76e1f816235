// What the fuzz programs of the mail readers check for one input (see entry_point_checks.h
// for CheckFailure): only FormatError for bad data, results within bounds of the input's
// size, and the compressor's round trip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <plenq/mail.h>

#include "fuzz/entry_point_checks.h"

namespace plenq::fuzz {

// Decompressed RTF is at most this many bytes per byte of the stream, plus a run's worth.
constexpr size_t kRtfPerStreamByte = 9;
constexpr size_t kRtfBase = 256;
// UTF-8 bytes per byte of RTF in de-encapsulated content (a lone byte becomes U+FFFD).
constexpr size_t kContentPerRtfByte = 3;

// The input as a compressed stream (strict and lenient) and as RTF to compress.
inline void CheckDecompressRtf(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string strict;
    bool strictOk = false;
    try {
        strict = DecompressRtf(input);
        strictOk = true;
    } catch (const FormatError&) {
    }
    try {
        const std::string lenient = DecompressRtf(input, true);
        PLENQ_FUZZ_CHECK(lenient.size() <= kRtfPerStreamByte * size + kRtfBase);
        PLENQ_FUZZ_CHECK(!strictOk || lenient == strict);
    } catch (const FormatError&) {
        PLENQ_FUZZ_CHECK(!strictOk);
    }
    if (strictOk) {
        PLENQ_FUZZ_CHECK(DecompressRtf(CompressRtf(strict)) == strict);
    }
    const std::string stream = CompressRtf(input);
    PLENQ_FUZZ_CHECK(stream.size() <= size + size / 8 + 32);
    PLENQ_FUZZ_CHECK(DecompressRtf(stream) == input);
}

inline void CheckDeencapsulate(const uint8_t* data, size_t size) {
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    const Deencapsulated result = Deencapsulate(rtf);
    PLENQ_FUZZ_CHECK(result.kind == FindEncapsulation(rtf));
    PLENQ_FUZZ_CHECK(result.kind != Encapsulation::kNone || result.content.empty());
    PLENQ_FUZZ_CHECK(result.content.size() <= kContentPerRtfByte * size);
    PLENQ_FUZZ_CHECK(Deencapsulate(rtf).content == result.content);
}

inline size_t BodyBytes(const MessageBody& body) {
    size_t total = body.html.size() + body.text.size() + body.subject.size();
    for (const MessageBody& inner : body.embedded) {
        total += BodyBytes(inner);
    }
    return total;
}

inline void CheckReadMessage(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    for (const bool lenient : {false, true}) {
        MessageOptions options;
        options.embedded = true;
        options.lenient = lenient;
        try {
            const MessageBody body = ReadMessage(file, options);
            // Every string comes from the file's streams, decompressed at most.
            PLENQ_FUZZ_CHECK(body.rtf.size() <= kRtfPerStreamByte * 4 * size + kRtfBase);
            PLENQ_FUZZ_CHECK(BodyBytes(body) <= 64 * size + kRtfBase);
        } catch (const FormatError&) {
        }
    }
}

}  // namespace plenq::fuzz
