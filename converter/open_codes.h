// The open formatting codes and the queue of codes waiting to be merged into them. Lists of a
// few codes, what documents have, are kept in small arrays with one bit set of positions per
// tag and per status, so that the operations of a text run are a few bit operations. Long
// lists (deep nesting, many queued switches) move to indexed forms whose operations stay
// linear in the words of the document however long the lists grow.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace plenq::converter {

// Closing tags of the formatting codes. A code is identified by its closing tag; the set is
// fixed, so the tag is kept as a small number and its text looked up when written.
enum class CodeTag : uint8_t {
    kBold,
    kItalic,
    kUnderline,
    kStrike,
    kSuper,
    kSub,
    kFont,
    kListItem,
    kAlignTable,
    kNoSuchTag,  // "</table>": never the tag of a code, so a search for it finds nothing
    kCount
};

constexpr int kCodeTagCount = static_cast<int>(CodeTag::kCount);

// The closing tags by CodeTag, "</table>" for kNoSuchTag.
inline constexpr std::string_view kClosingTagTexts[kCodeTagCount] = {
    "</b>",    "</i>", "</u>", "</s>", "</sup>", "</sub>", "</font>", "</li>", "</td></tr></table>",
    "</table>"};

static_assert(kClosingTagTexts[kCodeTagCount - 1] == "</table>",
              "one closing tag for each CodeTag, in the order of the enumeration");

inline std::string_view ClosingTagText(CodeTag tag) {
    return kClosingTagTexts[static_cast<int>(tag)];
}

// Life cycle of an open code.
enum class CodeStatus : uint8_t {
    kEmpty,              // a slot not filled yet
    kPending,            // merged from the queue, opening tag not written yet
    kPendingStructural,  // the same for a list item or an alignment table
    kOpen,               // opening tag written
    kOpenStructural,     // the same for a list item or an alignment table
    kKilled,             // closing tag written at the next flush, then removed
    kCount
};

constexpr int kStatusCount = static_cast<int>(CodeStatus::kCount);

// An opening tag, interned: its number in the conversion's TagTable.
using TagId = uint32_t;

// The numbers of the opening tags that every conversion's TagTable starts with.
struct FixedTagIds {
    static constexpr TagId kNone = 0;  // the empty tag
    static constexpr TagId kBold = 1, kItalic = 2, kUnderline = 3, kStrike = 4, kSuper = 5,
                           kSub = 6, kListItem = 7, kAlignCenter = 8, kAlignRight = 9;
};

// One open code as the operations see it: the entries Codes(i) and BegCodes(i) of the parallel
// lists, kept together so that they can never fall out of step.
struct CodeEntry {
    CodeTag Tag;
    CodeStatus Status;
    TagId BegTag;
};

// The long form of the open codes, index 1 innermost and index n outermost. Stored outermost
// first, so that merging new innermost codes appends at the end and closing the innermost codes
// works on the tail; counts by tag and status let the searches stop as soon as nothing is left
// to find. Giving every code of one tag the same status is recorded once for the tag and
// applies to the codes set before it, so that killing and reviving all font codes costs the
// same however many are nested. The storage positions of each tag's codes, and of the codes
// waiting for their opening tag, are kept in order, so that no search walks past codes it
// cannot use.
class LongCodeList {
  public:
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    void Clear();

    // Entry by 1-based index (1 = innermost), within the list.
    CodeEntry At(int32_t index) const {
        const Entry& e = entries_[Position(index)];
        return CodeEntry{e.Tag, StatusOf(e), e.BegTag};
    }
    CodeStatus StatusAt(int32_t index) const { return StatusOf(entries_[Position(index)]); }
    void SetStatus(int32_t index, CodeStatus status);
    void SetStatusOfTag(CodeTag tag, CodeStatus status);
    void PushInnermost(CodeTag tag, TagId begTag, CodeStatus status);
    void RemoveKilled();

    int32_t CountOf(CodeTag tag) const { return tagCounts_[static_cast<int>(tag)]; }
    int32_t CountOf(CodeTag tag, CodeStatus status) const { return counts_[Cell(tag, status)]; }
    int32_t CountOf(CodeStatus status) const { return statusCounts_[static_cast<int>(status)]; }
    int32_t OutermostIndexOf(CodeTag tag) const {
        const std::vector<uint32_t>& at = byTag_[static_cast<int>(tag)];
        return at.empty() ? 0 : IndexOf(at.front());
    }
    int32_t InnermostIndexOf(CodeTag tag) const {
        const std::vector<uint32_t>& at = byTag_[static_cast<int>(tag)];
        return at.empty() ? 0 : IndexOf(at.back());
    }
    int32_t InnermostLiveIndexOf(CodeTag tag, int32_t below);
    int32_t OutermostIndexWith(CodeStatus status);
    // Kills every code whose status is in `statuses` (bit 1 << status). The codes of a tag that
    // all go are killed at once; where some of a tag stay, the pending ones are found through
    // the positions of the pending codes.
    void KillStatuses(uint32_t statuses);

    template <typename Open>
    void OpenPendingBelow(int32_t below, Open&& open);

    uint64_t Steps() const { return steps_; }
    void CountSteps(uint64_t n) { steps_ += n; }
    void ClearSteps() { steps_ = 0; }

  private:
    struct Entry {
        CodeTag Tag;
        CodeStatus StoredStatus;
        TagId BegTag;
        uint64_t Stamp;  // when StoredStatus was set
    };
    static int Cell(CodeTag tag, CodeStatus status) {
        return static_cast<int>(tag) * kStatusCount + static_cast<int>(status);
    }
    size_t Position(int32_t index) const { return entries_.size() - static_cast<size_t>(index); }
    int32_t IndexOf(size_t position) const {
        return static_cast<int32_t>(entries_.size() - position);
    }
    CodeStatus StatusOf(const Entry& e) const {
        const int t = static_cast<int>(e.Tag);
        return e.Stamp >= tagStamp_[t] ? e.StoredStatus : tagStatus_[t];
    }
    static bool IsPending(CodeStatus s) {
        return s == CodeStatus::kPending || s == CodeStatus::kPendingStructural;
    }
    void Count(CodeTag tag, CodeStatus status, int delta);

    std::vector<Entry> entries_;  // outermost first
    // Storage positions, ascending: of each tag's codes, and of the codes that were pending
    // when merged (some may have another status by now; they are dropped when met).
    std::vector<uint32_t> byTag_[kCodeTagCount];
    std::vector<uint32_t> pending_;
    // Per tag, how many of byTag_ (from the front) may still hold a code that is not killed:
    // the codes beyond are known to be killed. Valid while liveCursorValid_ is set; statuses
    // between list changes only move towards kKilled, which keeps it valid.
    size_t liveCursor_[kCodeTagCount] = {};
    bool liveCursorValid_[kCodeTagCount] = {};
    int32_t counts_[kCodeTagCount * kStatusCount] = {};
    int32_t statusCounts_[kStatusCount] = {};
    int32_t tagCounts_[kCodeTagCount] = {};
    uint64_t clock_ = 0;
    uint64_t tagStamp_[kCodeTagCount] = {};
    CodeStatus tagStatus_[kCodeTagCount] = {};
    uint64_t steps_ = 0;
};

template <typename Open>
void LongCodeList::OpenPendingBelow(int32_t below, Open&& open) {
    // The codes below `below` are those stored after its position.
    const int64_t limit = static_cast<int64_t>(entries_.size()) - below;
    size_t from = pending_.size();
    while (from > 0 && static_cast<int64_t>(pending_[from - 1]) > limit) {
        --from;
    }
    for (size_t k = from; k < pending_.size(); ++k) {
        ++steps_;
        const size_t pos = pending_[k];
        const CodeStatus s = StatusOf(entries_[pos]);
        if (IsPending(s)) {
            open(entries_[pos].BegTag);
            SetStatus(IndexOf(pos),
                      s == CodeStatus::kPending ? CodeStatus::kOpen : CodeStatus::kOpenStructural);
        }
    }
    pending_.resize(from);
}

// The open codes, index 1 innermost and index n outermost. Up to kShortCapacity codes are
// kept at positions 0 (outermost) to n - 1 (innermost) with a bit set of positions for each
// tag and each status; beyond that the list moves to the long form, and comes back when it is
// short again. The operations that walk the list count the entries they visit (Steps).
class CodeList {
  public:
    static constexpr int32_t kShortCapacity = 64;

    int32_t Count() const { return long_ ? longList_.Count() : n_; }
    bool Empty() const { return Count() == 0; }
    void Clear();

    // Entry by 1-based index (1 = innermost). Index 0 or beyond the list reads as an empty entry.
    CodeEntry At(int32_t index) const {
        if (index < 1 || index > Count()) {
            return CodeEntry{CodeTag::kNoSuchTag, CodeStatus::kEmpty, 0};
        }
        if (long_) {
            return longList_.At(index);
        }
        const int p = n_ - index;
        return CodeEntry{tag_[p], StatusAtPosition(p), beg_[p]};
    }
    CodeTag TagAt(int32_t index) const { return At(index).Tag; }
    CodeStatus StatusAt(int32_t index) const { return At(index).Status; }
    // Every code with the tag gets the status.
    void SetStatusOfTag(CodeTag tag, CodeStatus status) {
        if (long_) {
            longList_.SetStatusOfTag(tag, status);
            return;
        }
        SetStatusOfPositions(tagMask_[static_cast<int>(tag)], status);
    }

    // Appends a new innermost code (index 1 after the call).
    void PushInnermost(CodeTag tag, TagId begTag, CodeStatus status) {
        if (!long_ && n_ < kShortCapacity) {
            const uint64_t bit = uint64_t{1} << n_;
            tag_[n_] = tag;
            beg_[n_] = begTag;
            tagMask_[static_cast<int>(tag)] |= bit;
            statusMask_[static_cast<int>(status)] |= bit;
            ++n_;
            return;
        }
        PushLong(tag, begTag, status);
    }
    // Removes the killed codes and the empty slots.
    void RemoveKilled();

    int32_t CountOf(CodeTag tag) const {
        return long_ ? longList_.CountOf(tag) : std::popcount(tagMask_[static_cast<int>(tag)]);
    }
    int32_t CountOf(CodeTag tag, CodeStatus status) const {
        return long_ ? longList_.CountOf(tag, status)
                     : std::popcount(tagMask_[static_cast<int>(tag)] &
                                     statusMask_[static_cast<int>(status)]);
    }
    int32_t CountOf(CodeStatus status) const {
        return long_ ? longList_.CountOf(status)
                     : std::popcount(statusMask_[static_cast<int>(status)]);
    }
    // Whether there is a code with the tag; with the tag and one of two statuses; with one of
    // two statuses; and whether every code with the tag has the status.
    bool Has(CodeTag tag) const {
        return long_ ? longList_.CountOf(tag) > 0 : tagMask_[static_cast<int>(tag)] != 0;
    }
    bool HasAny(CodeTag tag, CodeStatus a, CodeStatus b) const {
        if (long_) {
            return longList_.CountOf(tag, a) + longList_.CountOf(tag, b) > 0;
        }
        return (tagMask_[static_cast<int>(tag)] &
                (statusMask_[static_cast<int>(a)] | statusMask_[static_cast<int>(b)])) != 0;
    }
    bool HasAny(CodeStatus a, CodeStatus b) const {
        if (long_) {
            return longList_.CountOf(a) + longList_.CountOf(b) > 0;
        }
        return (statusMask_[static_cast<int>(a)] | statusMask_[static_cast<int>(b)]) != 0;
    }
    bool AllHave(CodeTag tag, CodeStatus status) const {
        if (long_) {
            return longList_.CountOf(tag, status) == longList_.CountOf(tag);
        }
        return (tagMask_[static_cast<int>(tag)] & ~statusMask_[static_cast<int>(status)]) == 0;
    }
    // Index of the outermost / innermost code with the tag, 0 when there is none.
    int32_t OutermostIndexOf(CodeTag tag) const {
        if (long_) {
            return longList_.OutermostIndexOf(tag);
        }
        const uint64_t m = tagMask_[static_cast<int>(tag)];
        return m == 0 ? 0 : n_ - std::countr_zero(m);
    }
    int32_t InnermostIndexOf(CodeTag tag) const {
        if (long_) {
            return longList_.InnermostIndexOf(tag);
        }
        const uint64_t m = tagMask_[static_cast<int>(tag)];
        return m == 0 ? 0 : n_ - Highest(m);
    }
    // The opening tag of the outermost code with the tag; the empty tag when there is none.
    TagId OutermostBegTagOf(CodeTag tag) const {
        if (long_) {
            return At(longList_.OutermostIndexOf(tag)).BegTag;
        }
        const uint64_t m = tagMask_[static_cast<int>(tag)];
        return m == 0 ? 0 : beg_[std::countr_zero(m)];
    }
    // Index of the outermost code with the status, 0 when there is none.
    int32_t OutermostIndexWith(CodeStatus status) {
        if (long_) {
            return longList_.OutermostIndexWith(status);
        }
        const uint64_t m = statusMask_[static_cast<int>(status)];
        return m == 0 ? 0 : n_ - std::countr_zero(m);
    }

    // Calls f(tag) for the codes of indexes 1 to k, innermost first.
    template <typename F>
    void ForEachInnermostFirst(int32_t k, F&& f);
    // For the codes of indexes k down to 1, outermost first: calls live(tag, opening tag) for
    // each one that is not killed, and kills it.
    template <typename F>
    void KillInside(int32_t k, F&& live);
    // Kills every code whose status is not `spared`.
    void KillAllExcept(CodeStatus spared);
    // Kills every code with one of the two statuses.
    void KillWith(CodeStatus a, CodeStatus b);
    // For the innermost code of each tag that is not killed, among the indexes below `below`:
    // calls f(tag, opening tag), innermost first.
    template <typename F>
    void ForEachInnermostLiveBelow(int32_t below, F&& f);
    // Writes (through write(opening tag)) and opens every pending code (kPending or
    // kPendingStructural) among the indexes below `below`, outermost first.
    template <typename Write>
    void OpenPendingBelow(int32_t below, Write&& write);

    // Entries visited by the searches and moves of the list since ClearSteps.
    uint64_t Steps() const { return steps_ + longList_.Steps(); }
    void ClearSteps() {
        steps_ = 0;
        longList_.ClearSteps();
    }

  private:
    static int Highest(uint64_t m) { return 63 - std::countl_zero(m); }
    // The positions from p on (all when p <= 0).
    static uint64_t From(int p) {
        return p <= 0 ? ~uint64_t{0} : (p >= 64 ? 0 : ~uint64_t{0} << p);
    }
    uint64_t All() const { return n_ == 64 ? ~uint64_t{0} : (uint64_t{1} << n_) - 1; }
    // Positions of the codes below index `below`.
    uint64_t Below(int32_t below) const { return All() & From(n_ - below + 1); }
    CodeStatus StatusAtPosition(int p) const {
        const uint64_t bit = uint64_t{1} << p;
        for (int s = 1; s < kStatusCount; ++s) {
            if ((statusMask_[s] & bit) != 0) {
                return static_cast<CodeStatus>(s);
            }
        }
        return CodeStatus::kEmpty;
    }
    void SetStatusOfPositions(uint64_t m, CodeStatus status) {
        for (uint64_t& s : statusMask_) {
            s &= ~m;
        }
        statusMask_[static_cast<int>(status)] |= m;
    }
    void PushLong(CodeTag tag, TagId begTag, CodeStatus status);
    void ToShort();

    bool long_ = false;
    int32_t n_ = 0;  // codes of the short form
    uint64_t tagMask_[kCodeTagCount] = {};
    uint64_t statusMask_[kStatusCount] = {};
    CodeTag tag_[kShortCapacity];
    TagId beg_[kShortCapacity];
    LongCodeList longList_;
    uint64_t steps_ = 0;
};

template <typename F>
void CodeList::ForEachInnermostFirst(int32_t k, F&& f) {
    if (long_) {
        for (int32_t i = 1; i <= k; ++i) {
            f(longList_.At(i).Tag);
        }
        longList_.CountSteps(static_cast<uint64_t>(k));
        return;
    }
    for (int p = n_ - 1; p >= n_ - k; --p) {
        f(tag_[p]);
    }
    steps_ += static_cast<uint64_t>(k);
}

template <typename F>
void CodeList::KillInside(int32_t k, F&& live) {
    if (long_) {
        for (int32_t i = k; i >= 1; --i) {
            longList_.CountSteps(1);
            const CodeEntry e = longList_.At(i);
            if (e.Status != CodeStatus::kKilled) {
                live(e.Tag, e.BegTag);
                longList_.SetStatus(i, CodeStatus::kKilled);
            }
        }
        return;
    }
    const uint64_t inside = All() & From(n_ - k);
    const uint64_t killed = statusMask_[static_cast<int>(CodeStatus::kKilled)];
    for (uint64_t m = inside & ~killed; m != 0; m &= m - 1) {
        const int p = std::countr_zero(m);
        live(tag_[p], beg_[p]);
    }
    SetStatusOfPositions(inside, CodeStatus::kKilled);
    steps_ += static_cast<uint64_t>(k);
}

template <typename F>
void CodeList::ForEachInnermostLiveBelow(int32_t below, F&& f) {
    if (long_) {
        int32_t inside[kCodeTagCount];
        int n = 0;
        for (int t = 0; t < kCodeTagCount; ++t) {
            longList_.CountSteps(1);
            const int32_t i = longList_.InnermostLiveIndexOf(static_cast<CodeTag>(t), below);
            if (i == 0) {
                continue;
            }
            // Kept in index order (a handful of entries).
            int k = n++;
            for (; k > 0 && inside[k - 1] > i; --k) {
                inside[k] = inside[k - 1];
            }
            inside[k] = i;
        }
        for (int k = 0; k < n; ++k) {
            const CodeEntry e = longList_.At(inside[k]);
            f(e.Tag, e.BegTag);
        }
        return;
    }
    const uint64_t live = Below(below) & ~statusMask_[static_cast<int>(CodeStatus::kKilled)];
    if (live == 0) {
        return;
    }
    uint64_t innermost = 0;  // one position per tag
    for (int t = 0; t < kCodeTagCount; ++t) {
        const uint64_t m = tagMask_[t] & live;
        if (m != 0) {
            innermost |= uint64_t{1} << Highest(m);
        }
    }
    while (innermost != 0) {
        const int p = Highest(innermost);
        innermost &= ~(uint64_t{1} << p);
        f(tag_[p], beg_[p]);
        ++steps_;
    }
}

template <typename Write>
void CodeList::OpenPendingBelow(int32_t below, Write&& write) {
    if (long_) {
        longList_.OpenPendingBelow(below, write);
        return;
    }
    const uint64_t inside = Below(below);
    uint64_t& pending = statusMask_[static_cast<int>(CodeStatus::kPending)];
    uint64_t& pendingStructural = statusMask_[static_cast<int>(CodeStatus::kPendingStructural)];
    const uint64_t plain = pending & inside;
    const uint64_t structural = pendingStructural & inside;
    for (uint64_t m = plain | structural; m != 0; m &= m - 1) {
        write(beg_[std::countr_zero(m)]);
        ++steps_;
    }
    pending &= ~plain;
    pendingStructural &= ~structural;
    statusMask_[static_cast<int>(CodeStatus::kOpen)] |= plain;
    statusMask_[static_cast<int>(CodeStatus::kOpenStructural)] |= structural;
}

// The long form of the queue of pending codes, NextCodes(1) queued first. Codes taken out of
// the middle stay behind as removed slots until they reach an end; the positions of each tag's
// codes are kept in queue order, so that the first and the last code of a tag are found at
// once. Replacing the opening tag of every queued code of a tag is recorded once for the tag
// and applies to the codes queued before it.
class LongCodeQueue {
  public:
    int32_t Count() const { return count_; }
    int32_t CountOf(CodeTag tag) const {
        return static_cast<int32_t>(byTag_[static_cast<int>(tag)].size());
    }
    CodeTag FrontTag() const { return entries_.front().Tag; }
    bool LastOfTagIsFront(CodeTag tag) const;

    void PushBack(CodeTag tag, TagId begTag);
    void PushFront(CodeTag tag, TagId begTag);
    void PopFront();
    void RemoveFirstOf(CodeTag tag);
    void RemoveLastOf(CodeTag tag);
    int32_t SetBegTagOf(CodeTag tag, TagId begTag);
    template <typename F>
    void ForEach(F&& f) const;
    void Clear();

    // The slots a walk over the queue visits, removed ones included.
    size_t Slots() const { return entries_.size(); }

    uint64_t Steps() const { return steps_; }
    void CountSteps(uint64_t n) { steps_ += n; }
    void ClearSteps() { steps_ = 0; }

  private:
    struct Entry {
        CodeTag Tag;
        TagId BegTag;
        uint64_t Stamp;  // when BegTag was set
        bool Removed;    // taken out of the middle of the queue; skipped
    };
    Entry& EntryAt(int64_t position) { return entries_[static_cast<size_t>(position - base_)]; }
    void Remove(int64_t position);
    void TrimRemoved();

    std::deque<Entry> entries_;  // never starts or ends with a removed slot
    int64_t base_ = 0;           // position of entries_.front()
    std::deque<int64_t> byTag_[kCodeTagCount];
    int32_t count_ = 0;
    uint64_t clock_ = 0;
    uint64_t tagStamp_[kCodeTagCount] = {};
    TagId tagBegTag_[kCodeTagCount] = {};
    uint64_t steps_ = 0;
};

template <typename F>
void LongCodeQueue::ForEach(F&& f) const {
    for (const Entry& e : entries_) {
        if (e.Removed) {
            continue;
        }
        const int t = static_cast<int>(e.Tag);
        f(e.Tag, e.Stamp > tagStamp_[t] ? e.BegTag : tagBegTag_[t]);
    }
}

// The queue of pending codes, NextCodes(1) queued first. Up to kShortCapacity codes are kept
// in order in a small array with a count per tag; beyond that the queue moves to the long form
// until it is emptied.
class NextCodeQueue {
  public:
    static constexpr int32_t kShortCapacity = 32;

    int32_t Count() const { return long_ ? longQueue_.Count() : n_; }
    bool Empty() const { return Count() == 0; }
    int32_t CountOf(CodeTag tag) const {
        return long_ ? longQueue_.CountOf(tag) : counts_[static_cast<int>(tag)];
    }
    // The tag of NextCodes(1); the queue must not be empty.
    CodeTag FrontTag() const { return long_ ? longQueue_.FrontTag() : entries_[0].Tag; }
    // True when the last queued code with the tag is NextCodes(1).
    bool LastOfTagIsFront(CodeTag tag) const {
        return long_ ? longQueue_.LastOfTagIsFront(tag)
                     : counts_[static_cast<int>(tag)] == 1 && entries_[0].Tag == tag;
    }

    void PushBack(CodeTag tag, TagId begTag) {
        if (!long_ && n_ < kShortCapacity) {
            entries_[n_++] = Entry{tag, begTag};
            ++counts_[static_cast<int>(tag)];
            return;
        }
        ToLong();
        longQueue_.PushBack(tag, begTag);
    }
    void PushFront(CodeTag tag, TagId begTag);
    void PopFront();
    void RemoveFirstOf(CodeTag tag);
    void RemoveLastOf(CodeTag tag);
    // Every queued code with the tag gets the opening tag; returns how many there are.
    int32_t SetBegTagOf(CodeTag tag, TagId begTag);
    // The queued codes in queue order, as (tag, opening tag).
    std::vector<std::pair<CodeTag, TagId>> Codes() const;
    // Calls take(tag, opening tag) for every queued code in queue order, then empties the queue.
    template <typename Take>
    void TakeAll(Take&& take);
    void Clear() {
        if (long_) {
            longQueue_.Clear();
            long_ = false;
        }
        if (n_ != 0) {
            n_ = 0;
            for (int32_t& c : counts_) {
                c = 0;
            }
        }
    }

    // Entries visited by the searches and moves of the queue since ClearSteps.
    uint64_t Steps() const { return steps_ + longQueue_.Steps(); }
    void ClearSteps() {
        steps_ = 0;
        longQueue_.ClearSteps();
    }

  private:
    struct Entry {
        CodeTag Tag;
        TagId BegTag;
    };
    void ToLong();
    void EraseAt(int32_t p);

    bool long_ = false;
    int32_t n_ = 0;
    int32_t counts_[kCodeTagCount] = {};
    Entry entries_[kShortCapacity];
    LongCodeQueue longQueue_;
    uint64_t steps_ = 0;
};

template <typename Take>
void NextCodeQueue::TakeAll(Take&& take) {
    if (long_) {
        longQueue_.ForEach(take);
        longQueue_.CountSteps(longQueue_.Slots());
    } else {
        for (int32_t p = 0; p < n_; ++p) {
            take(entries_[p].Tag, entries_[p].BegTag);
        }
        steps_ += static_cast<uint64_t>(n_);
    }
    Clear();
}

}  // namespace plenq::converter
