#include "converter/chunks.h"

#include <algorithm>
#include <atomic>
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
    return rest.size() >= 5 && Is(rest.substr(0, 5), "\\pard") &&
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
            chunk.checkpoints.push_back(Checkpoint<Unit>{at, run.inLine, run.lines.Position(),
                                                         run.lines.End(), run.st.strHTML.size(),
                                                         SnapshotOf<Unit>(run.st)});
        }
        return false;
    }
};

// The HTML of the true run is final: with a sink it goes out once there is enough of it.
template <class Unit>
void FlushTrueRun(DocumentRun<Unit>& run, PieceSink<Unit>* sink) {
    HtmlOutput<Unit>& html = run.st.strHTML;
    if (sink != nullptr && html.size() >= (1u << 20)) {
        sink->Write(html.view());
        html.clear();
    }
}

// The stops of the true run going on into a chunk: at each of the chunk's checkpoints it
// compares; without a match it ends where the chunk after it starts.
template <class Unit>
struct ComparingStops {
    const Chunk<Unit>& chunk;
    const Unit* limit;
    PieceSink<Unit>* sink;
    size_t next = 0;
    const Checkpoint<Unit>* met = nullptr;

    bool StopAt(DocumentRun<Unit>& run, const Unit* at) {
        FlushTrueRun(run, sink);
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
// started, which bounds the HTML held by chunks that ran ahead.
template <class Unit, class Work>
class ChunkWorkers {
  public:
    ChunkWorkers(std::vector<std::unique_ptr<Chunk<Unit>>>& chunks, unsigned threads, size_t window,
                 Work work)
        : window_(window), chunks_(chunks), work_(work) {
        const size_t n = std::min<size_t>(threads > 1 ? threads - 1 : 0, chunks.size() - 1);
        for (size_t t = 0; t < n; ++t) {
            try {
                threads_.push_back(std::make_unique<threads::Thread>([this] { Loop(); }));
            } catch (const std::system_error&) {
                break;  // the threads started share the chunks; without any, Wait does them
            }
        }
    }
    ~ChunkWorkers() {
        {
            threads::Lock lock(mutex_);
            stopping_ = true;
        }
        changed_.NotifyAll();
        threads_.clear();
    }
    // Returns once chunk i is done, converting other chunks here meanwhile.
    void Wait(size_t i) {
        threads::Lock lock(mutex_);
        if (waitedFor_ != i) {
            waitedFor_ = i;
            changed_.NotifyAll();  // the window moved on
        }
        while (!chunks_[i]->done) {
            if (Startable()) {
                RunNext();
            } else {
                changed_.WaitUntil(lock, [&] { return chunks_[i]->done || Startable(); });
            }
        }
    }

  private:
    // Under the lock.
    bool Startable() const { return next_ < chunks_.size() && next_ <= waitedFor_ + window_; }
    // Under the lock: takes the next chunk and converts it without the lock.
    void RunNext() {
        const size_t i = next_++;
        mutex_.unlock();
        work_(i);
        mutex_.lock();
        chunks_[i]->done = true;
        changed_.NotifyAll();
    }
    void Loop() {
        threads::Lock lock(mutex_);
        for (;;) {
            changed_.WaitUntil(lock,
                               [&] { return stopping_ || Startable() || next_ >= chunks_.size(); });
            if (stopping_ || next_ >= chunks_.size()) {
                return;
            }
            RunNext();
        }
    }
    size_t next_ = 1;
    size_t waitedFor_ = 1;
    bool stopping_ = false;
    size_t window_;
    threads::Mutex mutex_;
    threads::ConditionVariable changed_;
    std::vector<std::unique_ptr<Chunk<Unit>>>& chunks_;
    Work work_;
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
    std::vector<Text<Unit>> parts;  // the result, in order
    std::vector<size_t> skips;      // units at the start of each part that are not taken
    // The HTML of a run from `skip` on is final: with a sink it goes out at once, and the run
    // writes on into the same buffer.
    auto take = [&](HtmlOutput<Unit>& html, size_t skip) {
        if (sink != nullptr) {
            sink->Write(html.view().substr(skip));
            html.clear();
            return;
        }
        parts.push_back(html.Take());
        skips.push_back(skip);
    };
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
        ChunkWorkers<Unit, decltype(work)> workers(chunks, threads, window, work);
        struct {
            const Unit* limit;
            PieceSink<Unit>* sink;
            bool StopAt(DocumentRun<Unit>& run, const Unit* at) {
                FlushTrueRun(run, sink);
                return limit != nullptr && at >= limit;
            }
        } firstStops{chunks[0]->stopAt, sink};
        DocumentRun<Unit>* truth = &first;
        size_t truthChunk = 0;  // the chunk whose run is the true run; 0 for `first`
        RunLines(first, firstStops);
        for (size_t i = 1; i < chunks.size(); ++i) {
            workers.Wait(i);
            Chunk<Unit>& chunk = *chunks[i];
            // The true run goes on from here with output of its own.
            take(truth->st.strHTML, 0);
            ComparingStops<Unit> stops{chunk, i + 1 < chunks.size() ? chunk.stopAt : nullptr, sink};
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
            take(truth->st.strHTML, 0);
            take(chunk.run->st.strHTML, metAt);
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
            PieceSink<Unit>* sink;
            bool StopAt(DocumentRun<Unit>& run, const Unit*) {
                FlushTrueRun(run, sink);
                return false;
            }
        } restStops{sink};
        RunLines(*truth, restStops);
        // The end of the document: breaks that no text follows leave no trace, the codes still
        // open are closed.
        ConversionState<Unit>& st = truth->st;
        AppendAllClosingTags(st, st.strHTML);
        take(st.strHTML, 0);
    }
    size_t total = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        total += parts[k].size() - skips[k];
    }
    Text<Unit> result;
    result.reserve(total);
    for (size_t k = 0; k < parts.size(); ++k) {
        result.append(View<Unit>(parts[k]).substr(skips[k]));
        Text<Unit>().swap(parts[k]);
    }
    return result;
}

template Text<char> ConvertInChunks(const DocumentSettings<char>&, const DocumentPieces<char>&,
                                    unsigned, size_t, PieceSink<char>*);
template Text<char16_t> ConvertInChunks(const DocumentSettings<char16_t>&,
                                        const DocumentPieces<char16_t>&, unsigned, size_t,
                                        PieceSink<char16_t>*);

}  // namespace plenq::converter
