/*
 * Gives the texts of opening tags small numeric ids, sets a conversion to its start, and compares
 * two runs of the conversion. SnapshotOf records where a run stands: its codes, queue, values and
 * unread input. SameFlow then tells whether another run stands at the same place in an equal
 * state. Ids belong to the table that issued them, so a snapshot has to be compared together with
 * its own run's table.
 */
#include "converter/conversion_state.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace plenq::converter {

// ---- TagTable ----

template <class Unit>
TagTable<Unit>::TagTable() {
    // The order is part of the contract: an id is the number of texts interned before it, so ""
    // gets 0, "<b>" 1, "<li>" 7 and the first text added later 10.
    for (std::string_view fixed : {"", "<b>", "<i>", "<u>", "<s>", "<sup>", "<sub>", "<li>",
                                   "<table width=100%><tr><td align=\"center\">",
                                   "<table width=100%><tr><td align=\"right\">"}) {
        Intern(Ascii<Unit>(fixed));
    }
}

template <class Unit>
TagId TagTable<Unit>::Intern(const Text<Unit>& text) {
    // The size is read before the push, so a new text's id is its index in texts_. For a known
    // text emplace changes nothing and the earlier id is returned.
    const auto [it, added] = ids_.emplace(text, static_cast<TagId>(texts_.size()));
    if (added) {
        texts_.push_back(text);
    }
    return it->second;
}

template class TagTable<char>;
template class TagTable<char16_t>;

// ---- state ----

template <class Unit>
void ResetFontState(ConversionState<Unit>& st) {
    // Assigning through the base references resets these two parts alone; the open and queued
    // codes stay.
    static_cast<FontValues&>(st) = FontValues{};
    static_cast<FlowTagIds&>(st) = FlowTagIds{};
}

template <class Unit>
void InitConversionState(ConversionState<Unit>& st, const DocumentSettings<Unit>& settings) {
    st.settings = &settings;
    ConversionFlow<Unit> start;
    static_cast<ConversionFlow<Unit>&>(st) = std::move(start);
    // Set after the flow is replaced, so that the settings' limit is the one that stays.
    st.lCodeListStepLimit = settings.lCodeListStepLimit;
    st.strHTML.clear();
    st.FontTags.Clear();
}

template <class Unit>
FlowSnapshot<Unit> SnapshotOf(const ConversionFlow<Unit>& f) {
    FlowSnapshot<Unit> s;
    s.codes.reserve(static_cast<size_t>(f.Codes.Count()));
    // List indexes run from 1, the innermost code, to Count().
    for (int32_t i = 1; i <= f.Codes.Count(); ++i) {
        const CodeEntry e = f.Codes.At(i);
        s.codes.push_back({e.Tag, e.Status, e.BegTag});
    }
    s.queued = f.NextCodes.Codes();
    s.values = f;
    s.font = f;
    s.tags = f;
    s.putBack = Text<Unit>(f.strLine.Front());
    s.putBackMarkup = std::string(f.strLine.FrontMarkup());
    s.lineLength = f.strLine.RestLength();
    // A position in the input, not a copy, so the input must outlive the snapshot's use.
    s.lineRest = s.lineLength > 0 ? f.strLine.RestStart() : nullptr;
    return s;
}

template <class Unit>
bool SameFlow(const ConversionFlow<Unit>& a, const TagTable<Unit>& aTags,
              const FlowSnapshot<Unit>& b, const TagTable<Unit>& bTags) {
    // Two runs may number the same font tag differently, say 10 and 12, so texts are compared.
    auto same = [&](TagId x, TagId y) { return aTags.TextOf(x) == bTags.TextOf(y); };
    if (static_cast<const FlowValues<Unit>&>(a) != b.values ||
        static_cast<const FontValues&>(a) != b.font ||
        !same(a.strFontString, b.tags.strFontString) || !same(a.strAlignTag, b.tags.strAlignTag) ||
        static_cast<size_t>(a.Codes.Count()) != b.codes.size() ||
        static_cast<size_t>(a.NextCodes.Count()) != b.queued.size()) {
        return false;
    }
    // Equal characters elsewhere don't count: the addresses must match. With nothing left to read,
    // the address is ignored.
    if (a.strLine.RestLength() != b.lineLength ||
        (b.lineLength > 0 && a.strLine.RestStart() != b.lineRest) ||
        a.strLine.Front() != View<Unit>(b.putBack) ||
        a.strLine.FrontMarkup() != std::string_view(b.putBackMarkup)) {
        return false;
    }
    for (int32_t i = 1; i <= a.Codes.Count(); ++i) {
        const CodeEntry x = a.Codes.At(i);
        // Stays in range because the counts were found equal above.
        const auto& y = b.codes[static_cast<size_t>(i - 1)];
        if (x.Tag != y.tag || x.Status != y.status || !same(x.BegTag, y.begTag)) {
            return false;
        }
    }
    const auto queued = a.NextCodes.Codes();
    for (size_t i = 0; i < queued.size(); ++i) {
        if (queued[i].first != b.queued[i].first || !same(queued[i].second, b.queued[i].second)) {
            return false;
        }
    }
    return true;
}

template void ResetFontState(ConversionState<char>&);
template void ResetFontState(ConversionState<char16_t>&);
template void InitConversionState(ConversionState<char>&, const DocumentSettings<char>&);
template void InitConversionState(ConversionState<char16_t>&, const DocumentSettings<char16_t>&);
template FlowSnapshot<char> SnapshotOf(const ConversionFlow<char>&);
template FlowSnapshot<char16_t> SnapshotOf(const ConversionFlow<char16_t>&);
template bool SameFlow(const ConversionFlow<char>&, const TagTable<char>&,
                       const FlowSnapshot<char>&, const TagTable<char>&);
template bool SameFlow(const ConversionFlow<char16_t>&, const TagTable<char16_t>&,
                       const FlowSnapshot<char16_t>&, const TagTable<char16_t>&);

}  // namespace plenq::converter
