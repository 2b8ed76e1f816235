// The line and word loops of the driver over a prepared document, for the whole document or
// for one chunk of it, with optional stops at line and word starts.
#pragma once

#include <type_traits>
#include <vector>

#include "converter/conversion_state.h"
#include "converter/tokenizer.h"
#include "converter/word_interpreter.h"

namespace plenq::converter {

// A conversion in progress: its state, the rest of the document and whether it is inside a
// line (the state's line cursor then holds the rest of that line).
template <class Unit>
struct DocumentRun {
    ConversionState<Unit> st;
    DocumentLines<Unit> lines;
    bool inLine = false;

    DocumentRun(const DocumentSettings<Unit>& settings, DocumentLines<Unit> rest)
        : lines(std::move(rest)) {
        InitConversionState(st, settings);
    }

    // Where the next word starts when nothing was put back in front of it, else nullptr.
    const Unit* NextWordStart() const {
        if (!inLine) {
            return lines.Empty() ? nullptr : lines.PointerAt(lines.Position());
        }
        return st.strLine.FrontLength() == 0 ? st.strLine.RestStart() : nullptr;
    }
};

// Never stops.
struct NoStops {
    template <class Run, class Unit>
    bool StopAt(Run&, const Unit*) {
        return false;
    }
};

// Runs the word loop over the rest of the line; false when `stops` stopped it (before the
// word at the place it was asked about).
template <class Unit, class Stops>
bool RunWordLoop(DocumentRun<Unit>& run, Stops& stops) {
    ConversionState<Unit>& st = run.st;
    LineCursor<Unit>& line = st.strLine;
    const std::atomic<bool>* stop = st.settings->stop;
    for (uint32_t words = 0;; ++words) {
        if (stop != nullptr && words % 4096 == 0 && stop->load(std::memory_order_relaxed)) {
            throw ConversionStopped();
        }
        if constexpr (requires { stops.Flush(run); }) {
            stops.Flush(run);  // stops that only hand out the HTML written so far, anywhere
        } else if constexpr (!std::is_same_v<Stops, NoStops>) {
            if (line.FrontLength() == 0 && !line.Empty() && stops.StopAt(run, line.RestStart())) {
                return false;
            }
        }
        if ((st.bUnicodePending || st.lFallbackLeft > 0) && ContinueUnicodeFallback(st)) {
            continue;  // the reply's text run is written; the next word starts a new round
        }
        if (line.Empty()) {
            if (line.DataBeyondLine() == 0) {
                return true;
            }
            run.lines.ContinueAfterData(line);
            continue;
        }
        const Word<Unit> word = GetNextWord(line);
        ProcessWord(st, word);
    }
}

// Runs line after line to the end of the document or until `stops` stops it; false when it
// stopped.
template <class Unit, class Stops>
bool RunLines(DocumentRun<Unit>& run, Stops& stops) {
    std::vector<View<Unit>> parts;
    if (run.inLine) {
        if (!RunWordLoop(run, stops)) {
            return false;
        }
        run.inLine = false;
    }
    while (!run.lines.Empty()) {
        if constexpr (!std::is_same_v<Stops, NoStops>) {
            if (stops.StopAt(run, run.lines.PointerAt(run.lines.Position()))) {
                return false;
            }
        }
        run.lines.NextLine(parts);
        run.st.strLine.Reset(parts);
        run.inLine = true;
        if (!RunWordLoop(run, stops)) {
            return false;
        }
        run.inLine = false;
    }
    if (run.st.bUnicodePending) {
        // A high surrogate that ended the document.
        run.st.strLine.Clear();
        PutBackUnicodeReply(run.st);
        run.inLine = true;
        RunWordLoop(run, stops);
        run.inLine = false;
    }
    run.st.strLine.Clear();
    return true;
}

}  // namespace plenq::converter
