#include "converter/chunks.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include "common/threads.h"
#include "converter/code_lists.h"
#include "converter/document_run.h"

namespace plenq::converter {

namespace {

// The state of a run at a place where another run may meet it.
template <class Unit>
struct Checkpoint {
    const Unit* at;
    bool inLine;
    size_t linesStart;
    size_t linesEnd;
    size_t outputLength;
    FlowSnapshot<Unit> flow;
};

template <class Unit>
struct Chunk {
    size_t start = 0;  // over the pieces joined
    bool insideLine = false;
    const Unit* startAt = nullptr;
    const Unit* stopAt = nullptr;  // where the next chunk starts; null for the last one
    std::unique_ptr<DocumentRun<Unit>> run;
    std::vector<Checkpoint<Unit>> checkpoints;
    std::exception_ptr error;  // what ended the run early
    // Output the run may hold: past it the run stops, and the true run converts the rest of
    // the chunk when it gets there.
    size_t outputLimit = SIZE_MAX;
    std::atomic<bool> done{false};
};

// Checkpoints thin out: every one of the first 8, then every 8th, 64th and 1024th. The true
// state mostly meets a chunk's within its first lines.
bool Scheduled(size_t i) {
    return i < 8 || (i < 64 && i % 8 == 0) || (i < 1024 && i % 64 == 0) || i % 1024 == 0;
}

template <class Unit>
bool IsParagraphReset(View<Unit> rest) {
    // Most words are not control words: one unit tells.
    return rest.size() >= 5 && rest[0] == Unit('\\') && rest[1] == Unit('p') &&
           Is(rest.substr(0, 5), "\\pard") &&
           (rest.size() == 5 || !((Code(rest[5]) >= 'a' && Code(rest[5]) <= 'z') ||
                                  (Code(rest[5]) >= 'A' && Code(rest[5]) <= 'Z')));
}

// The stops of a chunk's own run: checkpoints at line starts and at "\pard" words, and the end
// at the start of the next chunk.
template <class Unit>
struct RecordingStops {
    Chunk<Unit>& chunk;
    size_t lineStarts = 0;
    size_t resets = 0;
    bool lineStarted = false;

    // Asked before every word: the common answer takes a few tests, in line.
    bool StopAt(DocumentRun<Unit>& run, const Unit* at) {
        if ((chunk.stopAt != nullptr && at >= chunk.stopAt) ||
            run.st.strHTML.size() > chunk.outputLimit) {
            return true;
        }
        // A "\\pard" that starts a line is met at the line start already.
        const bool firstWord = lineStarted;
        lineStarted = !run.inLine;
        const bool record = run.inLine ? !firstWord && IsParagraphReset(run.st.strLine.Rest()) &&
                                             Scheduled(resets++)
                                       : Scheduled(lineStarts++);
        if (record) {
            Record(run, at);
        }
        return false;
    }

    [[gnu::noinline]] void Record(DocumentRun<Unit>& run, const Unit* at) {
        chunk.checkpoints.push_back(Checkpoint<Unit>{at, run.inLine, run.lines.Position(),
                                                     run.lines.End(), run.st.strHTML.size(),
                                                     SnapshotOf<Unit>(run.st)});
    }
};

template <class Unit>
class FinalOutput;

// The stops of the true run going on into a chunk: at each of the chunk's checkpoints it
// compares; without a match it ends where the chunk after it starts.
template <class Unit>
struct ComparingStops {
    const Chunk<Unit>& chunk;
    const Unit* limit;
    FinalOutput<Unit>& output;
    size_t next = 0;
    const Checkpoint<Unit>* met = nullptr;

    bool StopAt(DocumentRun<Unit>& run, const Unit* at) {
        output.Flush(run);
        const auto& cps = chunk.checkpoints;
        while (next < cps.size() && cps[next].at < at) {
            ++next;
        }
        for (size_t k = next; k < cps.size() && cps[k].at == at; ++k) {
            const Checkpoint<Unit>& cp = cps[k];
            if (cp.inLine == run.inLine && cp.linesStart == run.lines.Position() &&
                cp.linesEnd == run.lines.End() &&
                SameFlow<Unit>(run.st, run.st.Tags, cp.flow, chunk.run->st.Tags)) {
                met = &cp;
                return true;
            }
        }
        return limit != nullptr && at >= limit;
    }
};

// The output buffers of the runs, kept for the runs that start later when a run is done with
// one, so that the HTML of a long document is written into the same few buffers, whose pages
// are there already, and not into fresh memory for every chunk.
template <class Unit>
class OutputBuffers {
  public:
    explicit OutputBuffers(size_t room) : room_(room) {}
    // An empty buffer with room for at least the units given to the constructor.
    Text<Unit> Get() {
        {
            threads::Lock lock(mutex_);
            if (!free_.empty()) {
                Text<Unit> buffer = std::move(free_.back());
                free_.pop_back();
                return buffer;
            }
        }
        Text<Unit> buffer;
        buffer.reserve(room_);
        return buffer;
    }
    void Put(Text<Unit>&& buffer) {
        if (buffer.capacity() < room_) {
            return;  // its HTML was taken along with it
        }
        threads::Lock lock(mutex_);
        free_.push_back(std::move(buffer));
    }

  private:
    size_t room_;
    threads::Mutex mutex_;
    std::vector<Text<Unit>> free_;
};

// HTML that is final, from `skip` on, and goes at `at` in the whole.
template <class Unit>
struct PlacedPiece {
    size_t at;
    Text<Unit> buffer;
    size_t skip;
};

// Where the HTML goes once it is final: into the parts of the result; with a sink, out at
// once, the run writing on into the same buffer; with a sink that takes pieces at their
// places, to any thread that writes it (`place`), the run writing on into another buffer.
template <class Unit>
class FinalOutput {
  public:
    FinalOutput(PieceSink<Unit>* sink, OutputBuffers<Unit>& buffers)
        : sink_(sink), placed_(dynamic_cast<PlacedSink<Unit>*>(sink)), buffers_(buffers) {}

    bool Placed() const { return placed_ != nullptr; }
    void SetPlace(std::function<void(PlacedPiece<Unit>&&)> place) { place_ = std::move(place); }

    // The HTML of a run from `skip` on is final.
    void Take(HtmlOutput<Unit>& html, size_t skip) {
        if (placed_ != nullptr && html.size() > skip) {
            Text<Unit> buffer = html.Take();
            const size_t at = written_;
            written_ += buffer.size() - skip;
            place_(PlacedPiece<Unit>{at, std::move(buffer), skip});
            html.Adopt(buffers_.Get());
        } else if (placed_ != nullptr) {
            html.clear();  // nothing to hand out: the run keeps its buffer
        } else if (sink_ != nullptr) {
            sink_->Write(html.view().substr(skip));
            html.clear();
        } else {
            parts_.push_back(html.Take());
            skips_.push_back(skip);
        }
    }
    // The HTML of the true run is final: with a sink it goes out once there is enough of it.
    void Flush(DocumentRun<Unit>& run) {
        if (sink_ != nullptr && run.st.strHTML.size() >= (1u << 20)) {
            Take(run.st.strHTML, 0);
        }
    }
    // Writes a piece at its place and leaves its buffer to later runs.
    void Write(PlacedPiece<Unit>& piece) {
        placed_->WriteAt(piece.at, View<Unit>(piece.buffer).substr(piece.skip));
        buffers_.Put(std::move(piece.buffer));
    }
    // The parts joined, without a sink.
    Text<Unit> Joined() {
        size_t total = 0;
        for (size_t k = 0; k < parts_.size(); ++k) {
            total += parts_[k].size() - skips_[k];
        }
        Text<Unit> result;
        result.reserve(total);
        for (size_t k = 0; k < parts_.size(); ++k) {
            result.append(View<Unit>(parts_[k]).substr(skips_[k]));
            Text<Unit>().swap(parts_[k]);
        }
        return result;
    }

  private:
    PieceSink<Unit>* sink_;
    PlacedSink<Unit>* placed_;
    OutputBuffers<Unit>& buffers_;
    std::function<void(PlacedPiece<Unit>&&)> place_;
    size_t written_ = 0;
    std::vector<Text<Unit>> parts_;  // the result, in order
    std::vector<size_t> skips_;      // units at the start of each part that are not taken
};

template <class Unit>
void RunChunk(const DocumentSettings<Unit>& settings, const std::vector<View<Unit>>& pieces,
              Chunk<Unit>& chunk, OutputBuffers<Unit>& buffers) {
    try {
        std::vector<View<Unit>> line;
        if (chunk.insideLine) {
            chunk.run = std::make_unique<DocumentRun<Unit>>(
                settings, DocumentLines<Unit>::InsideLine(pieces, chunk.start, line));
            chunk.run->st.strLine.Reset(line);
            chunk.run->inLine = true;
        } else {
            chunk.run = std::make_unique<DocumentRun<Unit>>(
                settings, DocumentLines<Unit>::AtLineStart(pieces, chunk.start));
        }
        chunk.run->st.strHTML.Adopt(buffers.Get());
        RecordingStops<Unit> stops{chunk};
        RunLines(*chunk.run, stops);
    } catch (...) {
        chunk.error = std::current_exception();
    }
}

// Where chunks start: at "\pard" near each k-th part of the document, either at the start of a
// line or, in long lines, inside one.
template <class Unit>
void PlaceChunks(const DocumentPieces<Unit>& doc, const DocumentLines<Unit>& lines, size_t count,
                 size_t chunkSize, std::vector<std::unique_ptr<Chunk<Unit>>>& chunks) {
    const size_t total = lines.Size();
    const Text<Unit> reset = Ascii<Unit>("\\pard");
    size_t from = 0;
    for (size_t k = 1; k < count; ++k) {
        from = std::max(from, k * total / count);
        size_t at = doc.Find(View<Unit>(reset), from);
        while (at != View<Unit>::npos && at + 5 < total &&
               ((Code(doc.At(at + 5)) >= 'a' && Code(doc.At(at + 5)) <= 'z') ||
                (Code(doc.At(at + 5)) >= 'A' && Code(doc.At(at + 5)) <= 'Z'))) {
            at = doc.Find(View<Unit>(reset), at + 1);
        }
        if (at == View<Unit>::npos || total - at < chunkSize / 2) {
            break;
        }
        // A line start when only spaces stand between it and a line end (CR or LF) before.
        size_t b = at;
        while (b > 0 && Code(doc.At(b - 1)) == ' ') {
            --b;
        }
        const bool lineStart =
            b > 0 && (Code(doc.At(b - 1)) == '\r' || Code(doc.At(b - 1)) == '\n');
        auto chunk = std::make_unique<Chunk<Unit>>();
        chunk->insideLine = !lineStart;
        // A line start is where the rest of the document starts after the line before it
        // ends: after the CR and LF, before the spaces.
        chunk->start = lineStart ? b : at;
        chunk->startAt = lines.PointerAt(chunk->start);
        chunks.back()->stopAt = chunk->startAt;
        chunks.push_back(std::move(chunk));
        from = at + chunkSize;
    }
}

// Hands out chunks 1 ... n - 1 in order from one shared index, to threads of its own and to
// the thread that waits for them: a thread waiting for a chunk that is not done converts the
// next one nobody has started, so every thread converts and the chunk waited for is never
// left unstarted. With a window, no chunk more than that many after the one waited for is
// started, which bounds the HTML held by chunks that ran ahead. Pieces of final HTML handed
// in are written by whichever thread is free first, before any chunk is started.
// The HTML waiting to be written, at most (and one piece more).
constexpr size_t kQueuedOutput = 2u << 20;

template <class Unit, class Work>
class ChunkWorkers {
  public:
    // When `output` places its pieces, pieces of final HTML come to be written.
    ChunkWorkers(std::vector<std::unique_ptr<Chunk<Unit>>>& chunks, unsigned threads, size_t window,
                 Work work, FinalOutput<Unit>& output)
        : window_(window), chunks_(chunks), work_(work), output_(output) {
        size_t n = std::min<size_t>(threads > 1 ? threads - 1 : 0, chunks.size() - 1);
        // The writer is one of the threads where there are three or more.
        const bool writer = output.Placed() && n > 0;
        if (writer && n > 1 && n == threads - 1) {
            --n;
        }
        try {
            for (size_t t = 0; t < n; ++t) {
                threads_.push_back(std::make_unique<threads::Thread>([this] { Loop(); }));
            }
            if (writer) {
                SetWriter(true);
                threads_.push_back(std::make_unique<threads::Thread>([this] { WriterLoop(); }));
            }
        } catch (const std::system_error&) {
            // The threads started share the work; without any, Wait and WriteAll do it.
            SetWriter(false);
        }
    }
    ~ChunkWorkers() {
        {
            threads::Lock lock(mutex_);
            stopping_ = true;
        }
        forWorkers_.NotifyAll();
        forWriter_.NotifyAll();
        threads_.clear();
    }
    // Returns once chunk i is done, converting other chunks and writing pieces here meanwhile.
    void Wait(size_t i) {
        threads::Lock lock(mutex_);
        if (waitedFor_ != i) {
            waitedFor_ = i;
            forWorkers_.NotifyAll();  // the window moved on
        }
        while (!chunks_[i]->done) {
            if (!RunSomething()) {
                forMerge_.WaitUntil(lock, [&] { return chunks_[i]->done || HasWork(); });
            }
        }
    }
    // A piece to write. When the writing lags behind, waits until it has caught up (or, with
    // no writer thread, writes here), so that the HTML waiting to be written stays within a
    // few megabytes.
    void Place(PlacedPiece<Unit>&& piece) {
        threads::Lock lock(mutex_);
        queued_ += piece.buffer.size() - piece.skip;
        pieces_.push_back(std::move(piece));
        (writer_ ? forWriter_ : forWorkers_).NotifyAll();
        while (queued_ > kQueuedOutput) {
            if (Writable()) {
                WriteFirst();
            } else {
                forMerge_.WaitUntil(lock, [&] { return queued_ <= kQueuedOutput || Writable(); });
            }
        }
    }
    // Returns once every piece handed in is written.
    void WriteAll() {
        threads::Lock lock(mutex_);
        while (!pieces_.empty() || writing_ > 0) {
            if (Writable()) {
                WriteFirst();
            } else {
                forMerge_.WaitUntil(
                    lock, [&] { return Writable() || (pieces_.empty() && writing_ == 0); });
            }
        }
    }

  private:
    void SetWriter(bool writer) {
        threads::Lock lock(mutex_);
        writer_ = writer;
    }
    // Under the lock.
    bool Startable() const { return next_ < chunks_.size() && next_ <= waitedFor_ + window_; }
    // One piece is written at a time, by a thread of its own where there is one: a file
    // system takes the writes into one file one after the other anyway (writers at once only
    // wait for each other), and so the other threads only convert.
    bool Writable() const { return !writer_ && !pieces_.empty() && writing_ == 0; }
    bool HasWork() const { return Writable() || Startable(); }
    // Under the lock: writes the first piece waiting without the lock.
    void WriteFirst() {
        PlacedPiece<Unit> piece = std::move(pieces_.front());
        pieces_.pop_front();
        queued_ -= piece.buffer.size() - piece.skip;
        ++writing_;
        mutex_.unlock();
        output_.Write(piece);
        mutex_.lock();
        --writing_;
        forMerge_.NotifyAll();
        if (Writable()) {
            forWorkers_.NotifyAll();
        }
    }
    // Under the lock: writes the first piece waiting or else converts the next chunk, without
    // the lock; false when there is nothing to do.
    bool RunSomething() {
        if (Writable()) {
            WriteFirst();
            return true;
        }
        if (!Startable()) {
            return false;
        }
        const size_t i = next_++;
        mutex_.unlock();
        work_(i);
        mutex_.lock();
        chunks_[i]->done = true;
        forMerge_.NotifyAll();
        return true;
    }
    void WriterLoop() {
        threads::Lock lock(mutex_);
        for (;;) {
            forWriter_.WaitUntil(lock, [&] { return stopping_ || !pieces_.empty(); });
            if (stopping_) {
                return;
            }
            WriteFirst();
        }
    }
    void Loop() {
        threads::Lock lock(mutex_);
        for (;;) {
            forWorkers_.WaitUntil(lock, [&] { return stopping_ || HasWork(); });
            if (stopping_) {
                return;
            }
            RunSomething();
        }
    }
    size_t next_ = 1;
    size_t waitedFor_ = 1;
    bool stopping_ = false;
    size_t writing_ = 0;
    bool writer_ = false;  // a thread of its own writes the pieces
    size_t queued_ = 0;    // units of the pieces waiting
    std::deque<PlacedPiece<Unit>> pieces_;
    size_t window_;
    threads::Mutex mutex_;
    // Each waits for what its waiters can do: a chunk done or a piece written for the thread
    // that merges, work for the converting threads, pieces for the writer.
    threads::ConditionVariable forMerge_;
    threads::ConditionVariable forWorkers_;
    threads::ConditionVariable forWriter_;
    std::vector<std::unique_ptr<Chunk<Unit>>>& chunks_;
    Work work_;
    FinalOutput<Unit>& output_;
    // Declared after what the threads use, so that they end first.
    std::vector<std::unique_ptr<threads::Thread>> threads_;
};

}  // namespace

void RunInParallel(size_t n, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    const auto loop = [&] {
        for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            work(i);
        }
    };
    std::vector<std::unique_ptr<threads::Thread>> helpers;
    const size_t extra = std::min<size_t>(threads > 1 ? threads - 1 : 0, n > 1 ? n - 1 : 0);
    for (size_t t = 0; t < extra; ++t) {
        try {
            helpers.push_back(std::make_unique<threads::Thread>(loop));
        } catch (const std::system_error&) {
            break;  // this thread's loop does the rest
        }
    }
    loop();
    helpers.clear();
}

template <class Unit>
Text<Unit> ConvertInChunks(const DocumentSettings<Unit>& settings, const DocumentPieces<Unit>& doc,
                           unsigned threads, size_t chunkSize, PieceSink<Unit>* sink) {
    const std::vector<View<Unit>>& pieces = doc.Pieces();
    const DocumentLines<Unit> whole(pieces);
    const size_t size = whole.Size();
    // Handed out as it comes, the HTML waits only in chunks that ran ahead of the one whose
    // turn it is, at most `window` of them: twice the threads, as the thread that waits for a
    // chunk converts one of its own meanwhile and takes it up only after that.
    const size_t window = sink != nullptr ? 2 * static_cast<size_t>(threads) : size;
    // A few chunks per thread, so that they share the work evenly. Handed out as it comes,
    // the chunks are short, so that the buffers of the window's chunks take a few megabytes
    // whatever the threads, and HTML three times a chunk's size stays within what it may hold.
    size_t length = 4u << 20;
    size_t least = chunkSize;
    if (sink != nullptr) {
        length = std::clamp<size_t>((2u << 20) / std::max(threads, 1u), kStreamedChunkMinimum,
                                    kHeldOutputPerChunk / 3);
        least = std::min(least, length);
    }
    const size_t count =
        std::min<size_t>(std::max<size_t>(3 * static_cast<size_t>(threads), size / length),
                         std::max<size_t>(1, size / least));
    std::vector<std::unique_ptr<Chunk<Unit>>> chunks;
    chunks.push_back(std::make_unique<Chunk<Unit>>());
    PlaceChunks(doc, whole, count, least, chunks);
    OutputBuffers<Unit> buffers(2 * size / chunks.size() + 64);

    // The first chunk is the true run; it stops where the second one starts.
    DocumentRun<Unit> first(settings, whole);
    first.st.strHTML.Adopt(buffers.Get());
    FinalOutput<Unit> output(sink, buffers);
    // A run that is no longer needed leaves its buffer to the chunks that start later.
    auto retire = [&](std::unique_ptr<DocumentRun<Unit>>& run) {
        buffers.Put(run->st.strHTML.Take());
        run.reset();
    };
    // Handed out as it comes, the HTML that chunks run ahead of their turn hold is bounded, by
    // three times a chunk's size and at most a few megabytes, however much HTML the document
    // makes of each character.
    if (sink != nullptr) {
        for (size_t i = 1; i < chunks.size(); ++i) {
            Chunk<Unit>& chunk = *chunks[i];
            const size_t units =
                (i + 1 < chunks.size() ? chunks[i + 1]->start : size) - chunk.start;
            chunk.outputLimit = std::min(kHeldOutputPerChunk, 3 * units + (64u << 10));
        }
    }
    {
        auto work = [&](size_t i) { RunChunk(settings, pieces, *chunks[i], buffers); };
        ChunkWorkers<Unit, decltype(work)> workers(chunks, threads, window, work, output);
        output.SetPlace([&workers](PlacedPiece<Unit>&& piece) { workers.Place(std::move(piece)); });
        struct {
            const Unit* limit;
            FinalOutput<Unit>& output;
            bool StopAt(DocumentRun<Unit>& run, const Unit* at) {
                output.Flush(run);
                return limit != nullptr && at >= limit;
            }
        } firstStops{chunks[0]->stopAt, output};
        DocumentRun<Unit>* truth = &first;
        size_t truthChunk = 0;  // the chunk whose run is the true run; 0 for `first`
        RunLines(first, firstStops);
        for (size_t i = 1; i < chunks.size(); ++i) {
            workers.Wait(i);
            Chunk<Unit>& chunk = *chunks[i];
            // The true run goes on from here with output of its own.
            output.Take(truth->st.strHTML, 0);
            ComparingStops<Unit> stops{chunk, i + 1 < chunks.size() ? chunk.stopAt : nullptr,
                                       output};
            RunLines(*truth, stops);
            const size_t metAt = stops.met != nullptr ? stops.met->outputLength : 0;
            // Passed, the chunk's places to meet are done with.
            std::vector<Checkpoint<Unit>>().swap(chunk.checkpoints);
            if (stops.met == nullptr) {
                // No place where they agree: the true run went through the chunk.
                if (chunk.run != nullptr) {
                    retire(chunk.run);
                }
                continue;
            }
            if (chunk.error) {
                std::rethrow_exception(chunk.error);  // the true run would meet it too
            }
            output.Take(truth->st.strHTML, 0);
            output.Take(chunk.run->st.strHTML, metAt);
            if (truthChunk > 0) {
                retire(chunks[truthChunk]->run);
            } else {
                buffers.Put(first.st.strHTML.Take());
            }
            truth = chunk.run.get();
            truthChunk = i;
        }
        // A last chunk that stopped at its limit of output leaves the rest to the true run.
        struct {
            FinalOutput<Unit>& output;
            bool StopAt(DocumentRun<Unit>& run, const Unit*) {
                output.Flush(run);
                return false;
            }
        } restStops{output};
        RunLines(*truth, restStops);
        // The end of the document: breaks that no text follows leave no trace, the codes still
        // open are closed.
        ConversionState<Unit>& st = truth->st;
        AppendAllClosingTags(st, st.strHTML);
        output.Take(st.strHTML, 0);
        workers.WriteAll();
    }
    return output.Joined();
}

template Text<char> ConvertInChunks(const DocumentSettings<char>&, const DocumentPieces<char>&,
                                    unsigned, size_t, PieceSink<char>*);
template Text<char16_t> ConvertInChunks(const DocumentSettings<char16_t>&,
                                        const DocumentPieces<char16_t>&, unsigned, size_t,
                                        PieceSink<char16_t>*);

}  // namespace plenq::converter
