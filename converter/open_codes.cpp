/*
 * Keeps a list of codes with statuses and a queue of codes, each in two forms: fixed arrays for
 * few codes, and a long form with position lists per tag. PushLong and ToLong move everything to
 * the long form, and calls then go to the form that long_ selects; the list returns to the short
 * form when a removal leaves few enough codes. Codes leave the list in two steps: a kill only
 * changes the status, and RemoveKilled later takes them out and closes the gaps. In the long forms
 * a change to a whole tag is one stamped record, ordered by clock_ against changes to single
 * codes.
 */
#include "converter/open_codes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace plenq::converter {

// ---- LongCodeList ----

void LongCodeList::Clear() {
    entries_.clear();
    for (std::vector<uint32_t>& at : byTag_) {
        at.clear();
    }
    pending_.clear();
    std::fill(std::begin(liveCursorValid_), std::end(liveCursorValid_), false);
    std::fill(std::begin(counts_), std::end(counts_), 0);
    std::fill(std::begin(statusCounts_), std::end(statusCounts_), 0);
    std::fill(std::begin(tagCounts_), std::end(tagCounts_), 0);
    // The tag stamps go back to 0 together with clock_: an old stamp would outrank the entries
    // pushed next, which start again from 1.
    std::fill(std::begin(tagStamp_), std::end(tagStamp_), 0);
    clock_ = 0;
}

// Keeps the three tallies in step. Walks elsewhere stop on them and whole steps are skipped
// because of them, so a change of status that misses one breaks those.
void LongCodeList::Count(CodeTag tag, CodeStatus status, int delta) {
    counts_[Cell(tag, status)] += delta;
    statusCounts_[static_cast<int>(status)] += delta;
    tagCounts_[static_cast<int>(tag)] += delta;
}

void LongCodeList::SetStatus(int32_t index, CodeStatus status) {
    Entry& e = entries_[Position(index)];
    const CodeStatus old = StatusOf(e);
    // A revived code may lie where the tag's live cursor has already passed, so the cursor starts
    // over. A kill needs no reset, since the cursor steps over killed codes as it meets them.
    if (old == CodeStatus::kKilled && status != CodeStatus::kKilled) {
        liveCursorValid_[static_cast<int>(e.Tag)] = false;
    }
    Count(e.Tag, old, -1);
    e.StoredStatus = status;
    e.Stamp = ++clock_;
    Count(e.Tag, status, +1);
}

// Gives all codes of a tag one status without visiting them: the tallies move to one cell, and the
// tag records the status with a stamp newer than every entry's. A code pushed or set singly
// afterwards has a newer stamp still.
void LongCodeList::SetStatusOfTag(CodeTag tag, CodeStatus status) {
    const int t = static_cast<int>(tag);
    const int32_t total = tagCounts_[t];
    if (counts_[Cell(tag, status)] == total) {
        return;  // every code of the tag has the status already (or there is none)
    }
    // The tag's share leaves every status total, the target's included, so that adding the full
    // total below counts no code twice.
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

// Stores the code at the end: earlier positions stay valid, while their indexes, counted from the
// inner end, go up by one. Positions in byTag_ and pending_ stay ascending, which RemoveKilled
// needs to cut them from the back.
void LongCodeList::PushInnermost(CodeTag tag, TagId begTag, CodeStatus status) {
    const uint32_t pos = static_cast<uint32_t>(entries_.size());
    byTag_[static_cast<int>(tag)].push_back(pos);
    if (IsPending(status)) {
        pending_.push_back(pos);
    }
    liveCursorValid_[static_cast<int>(tag)] = false;
    entries_.push_back(Entry{tag, status, begTag, ++clock_});
    Count(tag, status, +1);
}

// Returns the index of the tag's innermost code that is not killed and lies below `below`, or 0.
// The cursor is kept between calls; it has stepped over killed codes only, so a later call can go
// on from it. With 5 entries and `below` 4 the limit is 1, so positions 2 to 4, which are indexes
// 3 to 1, qualify.
int32_t LongCodeList::InnermostLiveIndexOf(CodeTag tag, int32_t below) {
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

int32_t LongCodeList::OutermostIndexWith(CodeStatus status) {
    // Walking outward, the outermost one is the last of them.
    int32_t left = CountOf(status);
    int32_t found = 0;
    // Only the count ends this walk, so the tallies must match the entries.
    for (int32_t i = 1; left > 0; ++i) {
        ++steps_;
        if (StatusAt(i) == status) {
            found = i;
            --left;
        }
    }
    return found;
}

// Kills the codes whose status has its bit set in `statuses`: whole tags by one record, the others
// through pending_ where it covers them all, else through the positions of their tags.
void LongCodeList::KillStatuses(uint32_t statuses) {
    // Codes already killed must not count as going, or the sum with the killed cell below would
    // include them twice.
    statuses &= ~(1u << static_cast<int>(CodeStatus::kKilled));
    auto goes = [statuses](CodeStatus s) { return ((statuses >> static_cast<int>(s)) & 1) != 0; };
    // Codes that stay among those of their tag: killed one by one.
    int32_t single = 0;
    int32_t singlePending = 0;
    bool singleTag[kCodeTagCount] = {};
    for (int t = 0; t < kCodeTagCount; ++t) {
        const CodeTag tag = static_cast<CodeTag>(t);
        int32_t going = 0;
        int32_t pending = 0;
        for (int s = 0; s < kStatusCount; ++s) {
            if (goes(static_cast<CodeStatus>(s))) {
                going += counts_[Cell(tag, static_cast<CodeStatus>(s))];
                pending += IsPending(static_cast<CodeStatus>(s))
                               ? counts_[Cell(tag, static_cast<CodeStatus>(s))]
                               : 0;
            }
        }
        if (going == 0) {
            continue;
        }
        // With 4 codes of the tag, 1 killed and 3 going, the sum is the whole tag, so one record
        // replaces 3 single changes.
        if (going + counts_[Cell(tag, CodeStatus::kKilled)] == tagCounts_[t]) {
            SetStatusOfTag(tag, CodeStatus::kKilled);
            continue;
        }
        singleTag[t] = true;
        single += going;
        singlePending += pending;
    }
    if (single == 0) {
        return;
    }
    if (singlePending == single) {
        // Every code left to kill is pending, so its position is among pending_. The walk from
        // the inner end drops the positions of codes that are no longer pending (none becomes
        // pending again), so each position is walked past once.
        size_t keep = pending_.size();
        size_t read = pending_.size();
        while (single > 0 && read > 0) {
            ++steps_;
            const size_t pos = pending_[--read];
            Entry& e = entries_[pos];
            const CodeStatus s = StatusOf(e);
            if (singleTag[static_cast<int>(e.Tag)] && goes(s)) {
                SetStatus(IndexOf(pos), CodeStatus::kKilled);
                --single;
                continue;
            }
            if (IsPending(s)) {
                // Positions that stay are packed towards the inner end in their old order; keep
                // never falls below read, so nothing unread is overwritten.
                pending_[--keep] = static_cast<uint32_t>(pos);
            }
        }
        // Removes the gap between read and keep. With positions 2, 5, 7, 9, where 9 stays and 7
        // and 5 are killed, read ends at 1 and keep at 3, which leaves 2, 9.
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(read),
                       pending_.begin() + static_cast<std::ptrdiff_t>(keep));
        return;
    }
    // Other mixtures of statuses within one tag; the codes of the lists never come to one.
    for (int t = 0; t < kCodeTagCount; ++t) {
        if (!singleTag[t]) {
            continue;
        }
        for (const uint32_t pos : byTag_[t]) {
            ++steps_;
            if (goes(StatusOf(entries_[pos]))) {
                SetStatus(IndexOf(pos), CodeStatus::kKilled);
            }
        }
    }
}

void LongCodeList::RemoveKilled() {
    auto removed = [this](const Entry& e) {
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
    // The cursors count into the position lists just cut short, so none may be kept.
    std::fill(std::begin(liveCursorValid_), std::end(liveCursorValid_), false);
    size_t write = first;
    for (size_t read = first; read < entries_.size(); ++read) {
        ++steps_;
        Entry& e = entries_[read];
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
            // The entry moves with its stamp, so its status reads the same at the new position.
            entries_[write] = e;
        }
        ++write;
    }
    entries_.resize(write);
}

// ---- CodeList ----

void CodeList::Clear() {
    n_ = 0;
    std::fill(std::begin(tagMask_), std::end(tagMask_), 0);
    std::fill(std::begin(statusMask_), std::end(statusMask_), 0);
    if (long_) {
        longList_.Clear();
        long_ = false;
    }
}

// Moves the short form over first, from position 0, the outermost code, inward. The masks hold the
// statuses, so they are cleared only after the loop.
void CodeList::PushLong(CodeTag tag, TagId begTag, CodeStatus status) {
    if (!long_) {
        for (int p = 0; p < n_; ++p) {
            longList_.PushInnermost(tag_[p], beg_[p], StatusAtPosition(p));
        }
        steps_ += static_cast<uint64_t>(n_);
        n_ = 0;
        std::fill(std::begin(tagMask_), std::end(tagMask_), 0);
        std::fill(std::begin(statusMask_), std::end(statusMask_), 0);
        long_ = true;
    }
    longList_.PushInnermost(tag, begTag, status);
}

// Needs n_ and the masks at zero, as PushLong leaves them, and at most kShortCapacity codes. The
// highest index is the outermost code, so counting down puts it at position 0.
void CodeList::ToShort() {
    const int32_t count = longList_.Count();
    for (int32_t i = count; i >= 1; --i) {
        const CodeEntry e = longList_.At(i);
        const uint64_t bit = uint64_t{1} << n_;
        tag_[n_] = e.Tag;
        beg_[n_] = e.BegTag;
        tagMask_[static_cast<int>(e.Tag)] |= bit;
        statusMask_[static_cast<int>(e.Status)] |= bit;
        ++n_;
    }
    steps_ += static_cast<uint64_t>(count);
    longList_.Clear();
    long_ = false;
}

void CodeList::RemoveKilled() {
    if (long_) {
        longList_.RemoveKilled();
        // Switching at half the capacity leaves room in the short form, so the next push does not
        // force the codes straight back.
        if (longList_.Count() <= kShortCapacity / 2) {
            ToShort();
        }
        return;
    }
    const uint64_t removed = statusMask_[static_cast<int>(CodeStatus::kKilled)] |
                             statusMask_[static_cast<int>(CodeStatus::kEmpty)];
    if (removed == 0) {
        return;
    }
    // From the outermost removed code on the positions change.
    const int first = std::countr_zero(removed);
    // The bits below `first`: for 3, all ones shifted right by 61, binary 111. Zero is handled
    // apart because shifting by the full 64 bits is undefined.
    const uint64_t before = first == 0 ? 0 : ~uint64_t{0} >> (64 - first);
    if ((removed | before) == All()) {
        // Only the innermost codes go (the common case): nothing moves.
        for (uint64_t& m : tagMask_) {
            m &= before;
        }
        for (uint64_t& m : statusMask_) {
            m &= before;
        }
        steps_ += static_cast<uint64_t>(n_ - first);
        n_ = first;
        return;
    }
    // The masks still describe the old positions during the move, so each status is saved under
    // its new position until they are rebuilt.
    CodeStatus kept[kShortCapacity];
    int write = first;
    for (int p = first; p < n_; ++p) {
        if ((removed >> p) & 1) {
            continue;
        }
        kept[write] = StatusAtPosition(p);
        tag_[write] = tag_[p];
        beg_[write] = beg_[p];
        ++write;
    }
    for (uint64_t& m : tagMask_) {
        m &= before;
    }
    for (uint64_t& m : statusMask_) {
        m &= before;
    }
    // With 4 codes and position 1 removed, the codes at 2 and 3 get their bits back at 1 and 2,
    // and n_ becomes 3.
    for (int p = first; p < write; ++p) {
        const uint64_t bit = uint64_t{1} << p;
        tagMask_[static_cast<int>(tag_[p])] |= bit;
        statusMask_[static_cast<int>(kept[p])] |= bit;
    }
    steps_ += static_cast<uint64_t>(n_ - first);
    n_ = write;
}

void CodeList::KillAllExcept(CodeStatus spared) {
    if (long_) {
        // The complement also sets bits beyond the last status; KillStatuses tests only those of
        // real statuses.
        longList_.KillStatuses(~(1u << static_cast<int>(spared)));
        return;
    }
    SetStatusOfPositions(All() & ~statusMask_[static_cast<int>(spared)], CodeStatus::kKilled);
}

void CodeList::KillWith(CodeStatus a, CodeStatus b) {
    if (long_) {
        longList_.KillStatuses(1u << static_cast<int>(a) | 1u << static_cast<int>(b));
        return;
    }
    SetStatusOfPositions(statusMask_[static_cast<int>(a)] | statusMask_[static_cast<int>(b)],
                         CodeStatus::kKilled);
}

// ---- LongCodeQueue ----

bool LongCodeQueue::LastOfTagIsFront(CodeTag tag) const {
    const std::deque<int64_t>& at = byTag_[static_cast<int>(tag)];
    return !at.empty() && at.back() == base_;
}

// A position is a running number that stays with its code; base_ is the number of the first entry.
// Changes at either end therefore leave the numbers in byTag_ valid.
void LongCodeQueue::PushBack(CodeTag tag, TagId begTag) {
    byTag_[static_cast<int>(tag)].push_back(base_ + static_cast<int64_t>(entries_.size()));
    entries_.push_back(Entry{tag, begTag, ++clock_, false});
    ++count_;
}

void LongCodeQueue::PushFront(CodeTag tag, TagId begTag) {
    --base_;
    byTag_[static_cast<int>(tag)].push_front(base_);
    entries_.push_front(Entry{tag, begTag, ++clock_, false});
    ++count_;
}

// Only marks the entry, since erasing it from the middle would shift the positions after it. The
// caller takes the position out of byTag_.
void LongCodeQueue::Remove(int64_t position) {
    Entry& e = EntryAt(position);
    e.Removed = true;
    e.BegTag = 0;
    --count_;
    TrimRemoved();
}

// Keeps both end entries live, as PopFront and LastOfTagIsFront need. Each entry dropped at the
// front moves base_ on by one; dropping at the back changes no position.
void LongCodeQueue::TrimRemoved() {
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

void LongCodeQueue::PopFront() {
    if (entries_.empty()) {
        return;
    }
    byTag_[static_cast<int>(entries_.front().Tag)].pop_front();
    Remove(base_);
}

// The tag must have a code in the queue, since front() of an empty deque is undefined; the same
// goes for back() in RemoveLastOf.
void LongCodeQueue::RemoveFirstOf(CodeTag tag) {
    std::deque<int64_t>& at = byTag_[static_cast<int>(tag)];
    const int64_t position = at.front();
    at.pop_front();
    Remove(position);
}

void LongCodeQueue::RemoveLastOf(CodeTag tag) {
    std::deque<int64_t>& at = byTag_[static_cast<int>(tag)];
    const int64_t position = at.back();
    at.pop_back();
    Remove(position);
}

// Records the value once for the tag and returns how many codes it covers. Codes pushed later have
// newer stamps and keep their own.
int32_t LongCodeQueue::SetBegTagOf(CodeTag tag, TagId begTag) {
    const int t = static_cast<int>(tag);
    const int32_t set = CountOf(tag);
    if (set > 0) {
        tagBegTag_[t] = begTag;
        tagStamp_[t] = ++clock_;
    }
    return set;
}

// clock_ runs on, so tag records from before the clearing stay older than every code pushed after
// it.
void LongCodeQueue::Clear() {
    entries_.clear();
    base_ = 0;
    for (std::deque<int64_t>& at : byTag_) {
        if (!at.empty()) {
            at.clear();
        }
    }
    count_ = 0;
}

// ---- NextCodeQueue ----

void NextCodeQueue::ToLong() {
    if (long_) {
        return;
    }
    for (int32_t p = 0; p < n_; ++p) {
        longQueue_.PushBack(entries_[p].Tag, entries_[p].BegTag);
    }
    steps_ += static_cast<uint64_t>(n_);
    n_ = 0;
    std::fill(std::begin(counts_), std::end(counts_), 0);
    long_ = true;
}

void NextCodeQueue::EraseAt(int32_t p) {
    // The tally comes first, because the move overwrites the entry and its tag. With n_ 4 and p 1,
    // two entries move down.
    --counts_[static_cast<int>(entries_[p].Tag)];
    std::memmove(entries_ + p, entries_ + p + 1, static_cast<size_t>(n_ - p - 1) * sizeof(Entry));
    --n_;
}

void NextCodeQueue::PushFront(CodeTag tag, TagId begTag) {
    if (!long_ && n_ < kShortCapacity) {
        std::memmove(entries_ + 1, entries_, static_cast<size_t>(n_) * sizeof(Entry));
        entries_[0] = Entry{tag, begTag};
        ++n_;
        ++counts_[static_cast<int>(tag)];
        return;
    }
    // Does nothing when the queue is long already; otherwise the full short form moves over, front
    // first, before the new code goes ahead of it.
    ToLong();
    longQueue_.PushFront(tag, begTag);
}

void NextCodeQueue::PopFront() {
    if (long_) {
        longQueue_.PopFront();
        return;
    }
    if (n_ > 0) {
        EraseAt(0);
        ++steps_;
    }
}

void NextCodeQueue::RemoveFirstOf(CodeTag tag) {
    if (long_) {
        longQueue_.RemoveFirstOf(tag);
        return;
    }
    int32_t p = 0;
    // The search has no bound, so the caller must know that the tag is in the queue.
    while (entries_[p].Tag != tag) {
        ++p;
    }
    steps_ += static_cast<uint64_t>(p + 1);
    EraseAt(p);
}

void NextCodeQueue::RemoveLastOf(CodeTag tag) {
    if (long_) {
        longQueue_.RemoveLastOf(tag);
        return;
    }
    int32_t p = n_ - 1;
    while (entries_[p].Tag != tag) {
        --p;
    }
    steps_ += static_cast<uint64_t>(n_ - p);
    EraseAt(p);
}

int32_t NextCodeQueue::SetBegTagOf(CodeTag tag, TagId begTag) {
    if (long_) {
        return longQueue_.SetBegTagOf(tag, begTag);
    }
    const int32_t set = counts_[static_cast<int>(tag)];
    if (set > 0) {
        for (int32_t p = 0; p < n_; ++p) {
            if (entries_[p].Tag == tag) {
                entries_[p].BegTag = begTag;
            }
        }
        steps_ += static_cast<uint64_t>(n_);
    }
    return set;
}

std::vector<std::pair<CodeTag, TagId>> NextCodeQueue::Codes() const {
    std::vector<std::pair<CodeTag, TagId>> codes;
    if (long_) {
        longQueue_.ForEach([&](CodeTag tag, TagId begTag) { codes.emplace_back(tag, begTag); });
        return codes;
    }
    for (int32_t p = 0; p < n_; ++p) {
        codes.emplace_back(entries_[p].Tag, entries_[p].BegTag);
    }
    return codes;
}

}  // namespace plenq::converter
