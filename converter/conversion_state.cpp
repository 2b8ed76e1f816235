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

void CodeList::Clear() {
    entries_.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
    std::fill(std::begin(statusCounts_), std::end(statusCounts_), 0);
    std::fill(std::begin(tagCounts_), std::end(tagCounts_), 0);
    std::fill(std::begin(tagStamp_), std::end(tagStamp_), 0);
    std::fill(std::begin(firstPos_), std::end(firstPos_), kNone);
    clock_ = 0;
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

void CodeList::PushInnermost(CodeTag tag, TagId begTag, CodeStatus status) {
    if (firstPos_[static_cast<int>(tag)] == kNone) {
        firstPos_[static_cast<int>(tag)] = entries_.size();
    }
    entries_.push_back(CodeEntry{tag, status, begTag, ++clock_});
    Count(tag, status, +1);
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
            entries_[write] = e;
        }
        ++write;
    }
    entries_.resize(write);
}

// ---- NextCodeQueue ----

void NextCodeQueue::PushBack(CodeTag tag, TagId begTag) {
    entries_.push_back(NextCode{tag, begTag});
    ++counts_[static_cast<int>(tag)];
}

void NextCodeQueue::PushFront(CodeTag tag, TagId begTag) {
    entries_.push_front(NextCode{tag, begTag});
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

template <class Unit>
void ResetFontState(ConversionState<Unit>& st) {
    st.strFontString = TagTable<Unit>::kNone;
    st.strAlignTag = TagTable<Unit>::kNone;
    st.lColor = 0;
    st.lFace = -1;
    st.lFontSize = 0;
    st.bCodePageFont = false;
}

template <class Unit>
void InitConversionState(ConversionState<Unit>& st, const DocumentSettings<Unit>& settings) {
    st.settings = &settings;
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
bool SameFlow(const ConversionFlow<Unit>& a, const TagTable<Unit>& aTags,
              const ConversionFlow<Unit>& b, const TagTable<Unit>& bTags) {
    auto same = [&](TagId x, TagId y) { return aTags.TextOf(x) == bTags.TextOf(y); };
    if (a.Codes.Count() != b.Codes.Count() || a.NextCodes.Count() != b.NextCodes.Count() ||
        a.lPendingBreaks != b.lPendingBreaks || a.SkipCount != b.SkipCount ||
        a.bLineStart != b.bLineStart || a.bParPending != b.bParPending ||
        a.SkipDepth != b.SkipDepth || a.lFontSize != b.lFontSize || a.lColor != b.lColor ||
        a.lFace != b.lFace || a.bCodePageFont != b.bCodePageFont ||
        (a.bCodePageFont && a.lCodePageFont != b.lCodePageFont) ||
        a.lUnicodeSkip != b.lUnicodeSkip || a.lFallbackLeft != b.lFallbackLeft ||
        a.bUnicodePending != b.bUnicodePending || a.lUnicodeValue != b.lUnicodeValue) {
        return false;
    }
    if (!same(a.strFontString, b.strFontString) || !same(a.strAlignTag, b.strAlignTag) ||
        a.strUnicodeExtra != b.strUnicodeExtra || !a.strLine.SamePutBack(b.strLine) ||
        !a.strLine.SameRest(b.strLine)) {
        return false;
    }
    for (int32_t i = 1; i <= a.Codes.Count(); ++i) {
        const CodeEntry& x = a.Codes.At(i);
        const CodeEntry& y = b.Codes.At(i);
        if (x.Tag != y.Tag || a.Codes.StatusAt(i) != b.Codes.StatusAt(i) ||
            !same(x.BegTag, y.BegTag)) {
            return false;
        }
    }
    for (int32_t i = 1; i <= a.NextCodes.Count(); ++i) {
        const NextCode& x = a.NextCodes.At(i);
        const NextCode& y = b.NextCodes.At(i);
        if (x.Tag != y.Tag || !same(x.BegTag, y.BegTag)) {
            return false;
        }
    }
    return true;
}

template void ResetFontState(ConversionState<char>&);
template void ResetFontState(ConversionState<char16_t>&);
template void InitConversionState(ConversionState<char>&, const DocumentSettings<char>&);
template void InitConversionState(ConversionState<char16_t>&, const DocumentSettings<char16_t>&);
template bool SameFlow(const ConversionFlow<char>&, const TagTable<char>&,
                       const ConversionFlow<char>&, const TagTable<char>&);
template bool SameFlow(const ConversionFlow<char16_t>&, const TagTable<char16_t>&,
                       const ConversionFlow<char16_t>&, const TagTable<char16_t>&);

}  // namespace plenq::converter
