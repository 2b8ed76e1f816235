#include "converter/conversion_state.h"

#include <algorithm>
#include <iterator>

namespace plenq::converter {

std::string_view ClosingTagText(CodeTag tag) {
    switch (tag) {
        case CodeTag::kBold:
            return "</b>";
        case CodeTag::kItalic:
            return "</i>";
        case CodeTag::kUnderline:
            return "</u>";
        case CodeTag::kStrike:
            return "</s>";
        case CodeTag::kSuper:
            return "</sup>";
        case CodeTag::kSub:
            return "</sub>";
        case CodeTag::kFont:
            return "</font>";
        case CodeTag::kListItem:
            return "</li>";
        case CodeTag::kAlignTable:
            return "</td></tr></table>";
        case CodeTag::kNoSuchTag:
            return "</table>";
        case CodeTag::kCount:
            break;
    }
    return {};
}

// ---- TagTable ----

template <class Unit>
TagTable<Unit>::TagTable() {
    for (std::string_view fixed : {"", "<b>", "<i>", "<u>", "<s>", "<sup>", "<sub>", "<li>",
                                   "<table width=100%><tr><td align=\"center\">",
                                   "<table width=100%><tr><td align=\"right\">"}) {
        Intern(Ascii<Unit>(fixed));
    }
}

template <class Unit>
TagId TagTable<Unit>::Intern(const Text<Unit>& text) {
    const auto [it, added] = ids_.emplace(text, static_cast<TagId>(texts_.size()));
    if (added) {
        texts_.push_back(text);
    }
    return it->second;
}

template class TagTable<char>;
template class TagTable<char16_t>;

// ---- CodeList ----

namespace {
const CodeEntry kEmptyEntry{CodeTag::kNoSuchTag, CodeStatus::kEmpty, 0, UINT64_MAX};
}

void CodeList::Clear() {
    entries_.clear();
    for (std::vector<uint32_t>& at : byTag_) {
        at.clear();
    }
    pending_.clear();
    std::fill(std::begin(liveCursorValid_), std::end(liveCursorValid_), false);
    std::fill(std::begin(counts_), std::end(counts_), 0);
    std::fill(std::begin(statusCounts_), std::end(statusCounts_), 0);
    std::fill(std::begin(tagCounts_), std::end(tagCounts_), 0);
    std::fill(std::begin(tagStamp_), std::end(tagStamp_), 0);
    clock_ = 0;
}

const CodeEntry& CodeList::At(int32_t index) const {
    if (index < 1 || index > Count()) {
        return kEmptyEntry;
    }
    return entries_[Position(index)];
}

void CodeList::Count(CodeTag tag, CodeStatus status, int delta) {
    counts_[Cell(tag, status)] += delta;
    statusCounts_[static_cast<int>(status)] += delta;
    tagCounts_[static_cast<int>(tag)] += delta;
}

void CodeList::SetStatus(int32_t index, CodeStatus status) {
    CodeEntry& e = entries_[Position(index)];
    const CodeStatus old = StatusOf(e);
    if (old == CodeStatus::kKilled && status != CodeStatus::kKilled) {
        liveCursorValid_[static_cast<int>(e.Tag)] = false;
    }
    Count(e.Tag, old, -1);
    e.StoredStatus = status;
    e.Stamp = ++clock_;
    Count(e.Tag, status, +1);
}

void CodeList::SetStatusOfTag(CodeTag tag, CodeStatus status) {
    const int t = static_cast<int>(tag);
    const int32_t total = tagCounts_[t];
    if (counts_[Cell(tag, status)] == total) {
        return;  // every code of the tag has the status already (or there is none)
    }
    for (int s = 0; s < kStatusCount; ++s) {
        statusCounts_[s] -= counts_[t * kStatusCount + s];
        counts_[t * kStatusCount + s] = 0;
    }
    counts_[Cell(tag, status)] = total;
    statusCounts_[static_cast<int>(status)] += total;
    tagStamp_[t] = ++clock_;
    tagStatus_[t] = status;
    if (status != CodeStatus::kKilled) {
        liveCursorValid_[t] = false;
    }
}

void CodeList::PushInnermost(CodeTag tag, TagId begTag, CodeStatus status) {
    const uint32_t pos = static_cast<uint32_t>(entries_.size());
    byTag_[static_cast<int>(tag)].push_back(pos);
    if (IsPending(status)) {
        pending_.push_back(pos);
    }
    liveCursorValid_[static_cast<int>(tag)] = false;
    entries_.push_back(CodeEntry{tag, status, begTag, ++clock_});
    Count(tag, status, +1);
}

int32_t CodeList::InnermostLiveIndexOf(CodeTag tag, int32_t below) {
    const int t = static_cast<int>(tag);
    const std::vector<uint32_t>& at = byTag_[t];
    if (!liveCursorValid_[t]) {
        liveCursor_[t] = at.size();
        liveCursorValid_[t] = true;
    }
    // The codes below `below` are those stored after its position.
    const int64_t limit = static_cast<int64_t>(entries_.size()) - below;
    size_t& cursor = liveCursor_[t];
    while (cursor > 0 && static_cast<int64_t>(at[cursor - 1]) > limit) {
        const size_t pos = at[cursor - 1];
        if (StatusOf(entries_[pos]) != CodeStatus::kKilled) {
            return IndexOf(pos);
        }
        --cursor;
        ++steps_;
    }
    return 0;
}

void CodeList::RemoveKilled() {
    auto removed = [this](const CodeEntry& e) {
        const CodeStatus s = StatusOf(e);
        return s == CodeStatus::kKilled || s == CodeStatus::kEmpty;
    };
    // Killed codes lie towards the inner end: find the outermost one from that side.
    int32_t left = CountOf(CodeStatus::kKilled) + CountOf(CodeStatus::kEmpty);
    size_t first = entries_.size();
    for (size_t pos = entries_.size(); left > 0 && pos-- > 0;) {
        ++steps_;
        if (removed(entries_[pos])) {
            first = pos;
            --left;
        }
    }
    // From `first` on the positions change: the indexes are rebuilt for that part.
    for (std::vector<uint32_t>& at : byTag_) {
        while (!at.empty() && at.back() >= first) {
            at.pop_back();
            ++steps_;
        }
    }
    while (!pending_.empty() && pending_.back() >= first) {
        pending_.pop_back();
        ++steps_;
    }
    std::fill(std::begin(liveCursorValid_), std::end(liveCursorValid_), false);
    size_t write = first;
    for (size_t read = first; read < entries_.size(); ++read) {
        ++steps_;
        CodeEntry& e = entries_[read];
        const CodeStatus s = StatusOf(e);
        if (s == CodeStatus::kKilled || s == CodeStatus::kEmpty) {
            Count(e.Tag, s, -1);
            continue;
        }
        byTag_[static_cast<int>(e.Tag)].push_back(static_cast<uint32_t>(write));
        if (IsPending(s)) {
            pending_.push_back(static_cast<uint32_t>(write));
        }
        if (write != read) {
            entries_[write] = e;
        }
        ++write;
    }
    entries_.resize(write);
}

// ---- NextCodeQueue ----

bool NextCodeQueue::LastOfTagIsFront(CodeTag tag) const {
    const std::deque<int64_t>& at = byTag_[static_cast<int>(tag)];
    return !at.empty() && at.back() == base_;
}

void NextCodeQueue::PushBack(CodeTag tag, TagId begTag) {
    byTag_[static_cast<int>(tag)].push_back(base_ + static_cast<int64_t>(entries_.size()));
    entries_.push_back(NextCode{tag, begTag, ++clock_, false});
    ++count_;
}

void NextCodeQueue::PushFront(CodeTag tag, TagId begTag) {
    --base_;
    byTag_[static_cast<int>(tag)].push_front(base_);
    entries_.push_front(NextCode{tag, begTag, ++clock_, false});
    ++count_;
}

void NextCodeQueue::Remove(int64_t position) {
    NextCode& e = EntryAt(position);
    e.Removed = true;
    e.BegTag = 0;
    --count_;
    TrimRemoved();
}

void NextCodeQueue::TrimRemoved() {
    while (!entries_.empty() && entries_.front().Removed) {
        entries_.pop_front();
        ++base_;
        ++steps_;
    }
    while (!entries_.empty() && entries_.back().Removed) {
        entries_.pop_back();
        ++steps_;
    }
}

void NextCodeQueue::PopFront() {
    if (entries_.empty()) {
        return;
    }
    byTag_[static_cast<int>(entries_.front().Tag)].pop_front();
    Remove(base_);
}

void NextCodeQueue::RemoveFirstOf(CodeTag tag) {
    std::deque<int64_t>& at = byTag_[static_cast<int>(tag)];
    const int64_t position = at.front();
    at.pop_front();
    Remove(position);
}

void NextCodeQueue::RemoveLastOf(CodeTag tag) {
    std::deque<int64_t>& at = byTag_[static_cast<int>(tag)];
    const int64_t position = at.back();
    at.pop_back();
    Remove(position);
}

int32_t NextCodeQueue::SetBegTagOf(CodeTag tag, TagId begTag) {
    const int t = static_cast<int>(tag);
    const int32_t set = CountOf(tag);
    if (set > 0) {
        tagBegTag_[t] = begTag;
        tagStamp_[t] = ++clock_;
    }
    return set;
}

void NextCodeQueue::Clear() {
    entries_.clear();
    base_ = 0;
    for (std::deque<int64_t>& at : byTag_) {
        if (!at.empty()) {
            at.clear();
        }
    }
    count_ = 0;
}

// ---- state ----

template <class Unit>
void ResetFontState(ConversionState<Unit>& st) {
    st.strFontString = TagTable<Unit>::kNone;
    st.strAlignTag = TagTable<Unit>::kNone;
    st.lColor = 0;
    st.lFace = -1;
    st.lFontSize = 0;
    st.bCodePageFont = false;
}

ConversionLimits& ThreadConversionLimits() {
    thread_local ConversionLimits limits;
    return limits;
}

template <class Unit>
void InitConversionState(ConversionState<Unit>& st, const DocumentSettings<Unit>& settings) {
    st.settings = &settings;
    st.lCodeListSteps = 0;
    st.lCodeListStepLimit = settings.lCodeListStepLimit;
    st.Codes.ClearSteps();
    st.NextCodes.ClearSteps();
    st.strHTML.clear();
    st.Codes.Clear();
    st.NextCodes.Clear();
    st.lPendingBreaks = 0;
    st.SkipCount = 0;
    st.bLineStart = true;
    st.bParPending = false;
    st.SkipDepth = 0;
    st.strLine.Clear();
    ResetFontState(st);
    st.lUnicodeSkip = 1;
    st.lFallbackLeft = 0;
    st.bUnicodePending = false;
    st.lUnicodeValue = 0;
    st.strUnicodeExtra.clear();
    st.strCloseTags.clear();
    st.strBeforeText.clear();
    st.FontTags.Clear();
}

template <class Unit>
FlowSnapshot<Unit> SnapshotOf(const ConversionFlow<Unit>& f) {
    FlowSnapshot<Unit> s;
    s.codes.reserve(static_cast<size_t>(f.Codes.Count()));
    for (int32_t i = 1; i <= f.Codes.Count(); ++i) {
        const CodeEntry& e = f.Codes.At(i);
        s.codes.push_back({e.Tag, f.Codes.StatusAt(i), e.BegTag});
    }
    s.queued = f.NextCodes.Codes();
    s.lPendingBreaks = f.lPendingBreaks;
    s.SkipCount = f.SkipCount;
    s.SkipDepth = f.SkipDepth;
    s.bLineStart = f.bLineStart;
    s.bParPending = f.bParPending;
    s.strFontString = f.strFontString;
    s.strAlignTag = f.strAlignTag;
    s.lColor = f.lColor;
    s.lFace = f.lFace;
    s.lFontSize = f.lFontSize;
    s.bCodePageFont = f.bCodePageFont;
    s.lCodePageFont = f.lCodePageFont;
    s.lUnicodeSkip = f.lUnicodeSkip;
    s.lFallbackLeft = f.lFallbackLeft;
    s.bUnicodePending = f.bUnicodePending;
    s.lUnicodeValue = f.lUnicodeValue;
    s.strUnicodeExtra = f.strUnicodeExtra;
    s.putBack = Text<Unit>(f.strLine.Front());
    s.putBackMarkup = std::string(f.strLine.FrontMarkup());
    s.lineLength = f.strLine.RestLength();
    s.lineRest = s.lineLength > 0 ? f.strLine.RestStart() : nullptr;
    return s;
}

template <class Unit>
bool SameFlow(const ConversionFlow<Unit>& a, const TagTable<Unit>& aTags,
              const FlowSnapshot<Unit>& b, const TagTable<Unit>& bTags) {
    auto same = [&](TagId x, TagId y) { return aTags.TextOf(x) == bTags.TextOf(y); };
    if (static_cast<size_t>(a.Codes.Count()) != b.codes.size() ||
        static_cast<size_t>(a.NextCodes.Count()) != b.queued.size() ||
        a.lPendingBreaks != b.lPendingBreaks || a.SkipCount != b.SkipCount ||
        a.bLineStart != b.bLineStart || a.bParPending != b.bParPending ||
        a.SkipDepth != b.SkipDepth || a.lFontSize != b.lFontSize || a.lColor != b.lColor ||
        a.lFace != b.lFace || a.bCodePageFont != b.bCodePageFont ||
        (a.bCodePageFont && a.lCodePageFont != b.lCodePageFont) ||
        a.lUnicodeSkip != b.lUnicodeSkip || a.lFallbackLeft != b.lFallbackLeft ||
        a.bUnicodePending != b.bUnicodePending || a.lUnicodeValue != b.lUnicodeValue) {
        return false;
    }
    if (a.strLine.RestLength() != b.lineLength ||
        (b.lineLength > 0 && a.strLine.RestStart() != b.lineRest) ||
        a.strLine.Front() != View<Unit>(b.putBack) ||
        a.strLine.FrontMarkup() != std::string_view(b.putBackMarkup) ||
        !same(a.strFontString, b.strFontString) || !same(a.strAlignTag, b.strAlignTag) ||
        a.strUnicodeExtra != b.strUnicodeExtra) {
        return false;
    }
    for (int32_t i = 1; i <= a.Codes.Count(); ++i) {
        const CodeEntry& x = a.Codes.At(i);
        const auto& y = b.codes[static_cast<size_t>(i - 1)];
        if (x.Tag != y.tag || a.Codes.StatusAt(i) != y.status || !same(x.BegTag, y.begTag)) {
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
