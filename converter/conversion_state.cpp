#include "converter/conversion_state.h"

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
    std::fill(std::begin(counts_), std::end(counts_), 0);
    std::fill(std::begin(statusCounts_), std::end(statusCounts_), 0);
    std::fill(std::begin(tagCounts_), std::end(tagCounts_), 0);
    std::fill(std::begin(tagStamp_), std::end(tagStamp_), 0);
    std::fill(std::begin(firstPos_), std::end(firstPos_), kNone);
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
    Count(e.Tag, StatusOf(e), -1);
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
}

void CodeList::PushInnermost(CodeTag tag, std::u16string begTag, CodeStatus status) {
    if (firstPos_[static_cast<int>(tag)] == kNone) {
        firstPos_[static_cast<int>(tag)] = entries_.size();
    }
    entries_.push_back(CodeEntry{tag, std::move(begTag), status, ++clock_});
    Count(tag, status, +1);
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
        if (removed(entries_[pos])) {
            first = pos;
            --left;
        }
    }
    for (size_t& p : firstPos_) {
        if (p != kNone && p >= first) {
            p = kNone;
        }
    }
    size_t write = first;
    for (size_t read = first; read < entries_.size(); ++read) {
        CodeEntry& e = entries_[read];
        if (removed(e)) {
            Count(e.Tag, StatusOf(e), -1);
            continue;
        }
        if (firstPos_[static_cast<int>(e.Tag)] == kNone) {
            firstPos_[static_cast<int>(e.Tag)] = write;
        }
        if (write != read) {
            entries_[write] = std::move(e);
        }
        ++write;
    }
    entries_.resize(write);
}

// ---- NextCodeQueue ----

void NextCodeQueue::PushBack(CodeTag tag, std::u16string begTag) {
    entries_.push_back(NextCode{tag, std::move(begTag)});
    ++counts_[static_cast<int>(tag)];
}

void NextCodeQueue::PushFront(CodeTag tag, std::u16string begTag) {
    entries_.push_front(NextCode{tag, std::move(begTag)});
    ++counts_[static_cast<int>(tag)];
}

void NextCodeQueue::PopFront() {
    if (entries_.empty()) {
        return;
    }
    --counts_[static_cast<int>(entries_.front().Tag)];
    entries_.pop_front();
}

void NextCodeQueue::Erase(int32_t index) {
    auto it = entries_.begin() + (index - 1);
    --counts_[static_cast<int>(it->Tag)];
    entries_.erase(it);
}

void NextCodeQueue::Clear() {
    entries_.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
}

// ---- state ----

ConversionState& ThreadConversionState() {
    thread_local ConversionState state;
    return state;
}

void InitCodeLists(ConversionState& st) {
    st.Codes.Clear();
    st.NextCodes.Clear();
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
