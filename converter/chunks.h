// Large documents converted in chunks on several threads, with the same result as one pass.
#pragma once

#include <functional>

#include <plenq/sink.h>

#include "common/threads.h"
#include "converter/conversion_state.h"
#include "converter/header_groups.h"

namespace plenq::converter {

// Below this many units a document is converted in one pass whatever the threads.
constexpr size_t kChunkedConversionMinimum = 4u << 20;
// When the HTML is handed out as it comes: the most HTML a chunk that runs ahead of its turn
// holds (a word's worth more) before it stops and leaves the rest to the true run.
constexpr size_t kHeldOutputPerChunk = 4u << 20;

// Handed out as it comes, the HTML is made in chunks of at least this many units.
constexpr size_t kStreamedChunkMinimum = 128u << 10;

// The number of processors the process may run on, at least 1.
using threads::ProcessorCount;

// Runs work(i) for i = 0 ... n - 1 on up to `threads` threads, this one among them (all on this
// one where no other thread can be started). `work` must not throw.
void RunInParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work);

// Receives the HTML in pieces, in order: the public sink.
template <class Unit>
using PieceSink = BasicSink<Unit>;

// A sink that takes the pieces of chunks at their places instead: each at its offset in the
// whole HTML (in units), in any order, from any of the converting threads and several at
// once. What does not come from chunks still goes to Write, in order.
template <class Unit>
class PlacedSink : public PieceSink<Unit> {
  public:
    virtual void WriteAt(size_t offset, View<Unit> piece) = 0;

  protected:
    ~PlacedSink() = default;
};

// The HTML of the prepared document, converted on up to `threads` threads. Each chunk after
// the first starts at a paragraph ("\pard") from a fresh state while the chunks before it
// run; then, in order, the true state at the end of a chunk runs on into the next one until
// it equals that chunk's own state at the same place, and the chunk's HTML from there on is
// taken as it is. Without such a place the true state runs through the whole chunk.
// `chunkSize` is the least length of a chunk (smaller for tests). With a sink the HTML goes to
// it piece by piece as each becomes final, and the result is empty.
template <class Unit>
Text<Unit> ConvertInChunks(const DocumentSettings<Unit>& settings, const DocumentPieces<Unit>& doc,
                           unsigned threads, size_t chunkSize = 1u << 20,
                           PieceSink<Unit>* sink = nullptr);

}  // namespace plenq::converter
