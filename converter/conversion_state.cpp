#include "converter/conversion_state.h"

#include <algorithm>

namespace plenq::converter {

std::u16string_view ClosingTagText(CodeTag tag) {
    switch (tag) {
        case CodeTag::kBold:
            return u"</b>";
        case CodeTag::kItalic:
            return u"</i>";
        case CodeTag::kUnderline:
            return u"</u>";
        case CodeTag::kStrike:
            return u"</s>";
        case CodeTag::kSuper:
            return u"</sup>";
        case CodeTag::kSub:
            return u"</sub>";
        case CodeTag::kFont:
            return u"</font>";
        case CodeTag::kListItem:
            return u"</li>";
        case CodeTag::kAlignTable:
            return u"</td></tr></table>";
        case CodeTag::kNoSuchTag:
            return u"</table>";
        case CodeTag::kCount:
            break;
    }
    return {};
}

// ---- CodeList ----

namespace {
const CodeEntry kEmptyEntry{CodeTag::kNoSuchTag, {}, CodeStatus::kEmpty, UINT64_MAX};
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
    if (old == CodeStatus::kK && status != CodeStatus::kK) {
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
    if (status != CodeStatus::kK) {
        liveCursorValid_[t] = false;
    }
}

void CodeList::PushInnermost(CodeTag tag, std::u16string begTag, CodeStatus status) {
    const uint32_t pos = static_cast<uint32_t>(entries_.size());
    byTag_[static_cast<int>(tag)].push_back(pos);
    if (IsPending(status)) {
        pending_.push_back(pos);
    }
    liveCursorValid_[static_cast<int>(tag)] = false;
    entries_.push_back(CodeEntry{tag, std::move(begTag), status, ++clock_});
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
        if (StatusOf(entries_[pos]) != CodeStatus::kK) {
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
        return s == CodeStatus::kK || s == CodeStatus::kEmpty;
    };
    // Killed codes lie towards the inner end: find the outermost one from that side.
    int32_t left = CountOf(CodeStatus::kK) + CountOf(CodeStatus::kEmpty);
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
        if (s == CodeStatus::kK || s == CodeStatus::kEmpty) {
            Count(e.Tag, s, -1);
            continue;
        }
        byTag_[static_cast<int>(e.Tag)].push_back(static_cast<uint32_t>(write));
        if (IsPending(s)) {
            pending_.push_back(static_cast<uint32_t>(write));
        }
        if (write != read) {
            entries_[write] = std::move(e);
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

void NextCodeQueue::PushBack(CodeTag tag, std::u16string begTag) {
    byTag_[static_cast<int>(tag)].push_back(base_ + static_cast<int64_t>(entries_.size()));
    entries_.push_back(NextCode{tag, std::move(begTag), ++clock_, false});
    ++count_;
}

void NextCodeQueue::PushFront(CodeTag tag, std::u16string begTag) {
    --base_;
    byTag_[static_cast<int>(tag)].push_front(base_);
    entries_.push_front(NextCode{tag, std::move(begTag), ++clock_, false});
    ++count_;
}

void NextCodeQueue::Remove(int64_t position) {
    NextCode& e = EntryAt(position);
    e.Removed = true;
    e.BegTag = std::u16string();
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

int32_t NextCodeQueue::SetBegTagOf(CodeTag tag, std::u16string_view begTag) {
    const int t = static_cast<int>(tag);
    const int32_t set = CountOf(tag);
    if (set > 0) {
        tagBegTag_[t].assign(begTag);
        tagStamp_[t] = ++clock_;
    }
    return set;
}

void NextCodeQueue::Clear() {
    entries_.clear();
    base_ = 0;
    for (std::deque<int64_t>& at : byTag_) {
        at.clear();
    }
    count_ = 0;
}

// ---- state ----

ConversionState& ThreadConversionState() {
    thread_local ConversionState state;
    return state;
}

void InitCodeLists(ConversionState& st) {
    st.Codes.Clear();
    st.NextCodes.Clear();
    st.Codes.ClearSteps();
    st.NextCodes.ClearSteps();
    st.lCodeListSteps = 0;
}

void ResetFontState(ConversionState& st) {
    st.strFontString.clear();
    st.strAlignTag.clear();
    st.strColor.clear();
    st.strFace.clear();
    st.strSize.clear();
    st.lFontSize = 0;
    st.bCodePageFont = false;
}

void InitConversionState(ConversionState& st) {
    st.strHTML.clear();
    st.strCloseTags.clear();
    st.strBreaks.clear();
    st.strBeforeText.clear();
    st.strLine.Clear();
    InitCodeLists(st);
    ResetFontState(st);
    st.ColorTable.assign(1, std::u16string());
    st.FontTable.assign(1, std::u16string());
    st.FontCodePages.assign(1, EscapeCodePage());
    st.DocumentCodePage = EscapeCodePage();
    st.DefaultCodePage = EscapeCodePage();
    st.SkipCount = 0;
    st.SkipDepth = 0;
    st.bLineStart = true;
    st.bParPending = false;
    st.strCR.clear();
    st.iDefaultSize = 0;
    st.bUseFaces = true;
    st.bListTable = false;
    st.bEscapeText = true;
    st.lUnicodeSkip = 1;
    st.lFallbackLeft = 0;
    st.bUnicodePending = false;
    st.lUnicodeValue = 0;
    st.strUnicodeExtra.clear();
    // The options decide the tag too: start without a built one.
    st.bFontTagBuilt = false;
}

}  // namespace plenq::converter
