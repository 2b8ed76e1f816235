// The converter's working record, one per thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "converter/escape_code_pages.h"
#include "converter/line_cursor.h"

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

std::u16string_view ClosingTagText(CodeTag tag);

// Life-cycle letter of an open code: "P", "PG", "A", "G", "K", or empty for a fresh slot.
enum class CodeStatus : uint8_t { kEmpty, kP, kPG, kA, kG, kK, kCount };

constexpr int kStatusCount = static_cast<int>(CodeStatus::kCount);

// One open code: the entries Codes(i) and BegCodes(i) of the parallel lists, kept together
// so that they can never fall out of step. Its status is read through CodeList::StatusAt.
struct CodeEntry {
    CodeTag Tag;
    std::u16string BegTag;
    CodeStatus StoredStatus;
    uint64_t Stamp;  // when StoredStatus was set
};

// The open codes, index 1 innermost and index n outermost. Stored outermost first, so that
// merging new innermost codes appends at the end and closing the innermost codes works on the
// tail; counts by tag and status let the searches stop as soon as nothing is left to find.
// Giving every code of one tag the same status is recorded once for the tag and applies to
// the codes set before it, so that killing and reviving all font codes costs the same
// however many are nested. The storage positions of each tag's codes, and of the codes
// waiting for their opening tag, are kept in order, so that no search walks past codes it
// cannot use.
class CodeList {
  public:
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    void Clear();

    // Entry by 1-based index (1 = innermost). Index 0 or beyond the list reads as an empty entry.
    const CodeEntry& At(int32_t index) const;
    CodeTag TagAt(int32_t index) const { return At(index).Tag; }
    CodeStatus StatusAt(int32_t index) const { return StatusOf(At(index)); }
    void SetStatus(int32_t index, CodeStatus status);
    // Every code with the tag gets the status.
    void SetStatusOfTag(CodeTag tag, CodeStatus status);

    // Appends a new innermost code (index 1 after the call).
    void PushInnermost(CodeTag tag, std::u16string begTag, CodeStatus status);
    // Removes the codes whose status is "K" or empty.
    void RemoveKilled();

    int32_t CountOf(CodeTag tag) const { return tagCounts_[static_cast<int>(tag)]; }
    int32_t CountOf(CodeTag tag, CodeStatus status) const { return counts_[Cell(tag, status)]; }
    int32_t CountOf(CodeStatus status) const { return statusCounts_[static_cast<int>(status)]; }
    // Index of the outermost / innermost code with the tag, 0 when there is none.
    int32_t OutermostIndexOf(CodeTag tag) const {
        const std::vector<uint32_t>& at = byTag_[static_cast<int>(tag)];
        return at.empty() ? 0 : IndexOf(at.front());
    }
    int32_t InnermostIndexOf(CodeTag tag) const {
        const std::vector<uint32_t>& at = byTag_[static_cast<int>(tag)];
        return at.empty() ? 0 : IndexOf(at.back());
    }
    // Index of the innermost code with the tag that is not killed, among the indexes below
    // `below`; 0 when there is none.
    int32_t InnermostLiveIndexOf(CodeTag tag, int32_t below);

    // Calls open(index, status) for every code whose status is "P" or "PG" among the indexes
    // below `below`, outermost first; the callback is expected to give it another status.
    template <typename Open>
    void OpenPendingBelow(int32_t below, Open&& open);

    // Entries visited by the searches and moves of the list since ClearSteps.
    uint64_t Steps() const { return steps_; }
    void ClearSteps() { steps_ = 0; }

  private:
    static int Cell(CodeTag tag, CodeStatus status) {
        return static_cast<int>(tag) * kStatusCount + static_cast<int>(status);
    }
    size_t Position(int32_t index) const { return entries_.size() - static_cast<size_t>(index); }
    int32_t IndexOf(size_t position) const {
        return static_cast<int32_t>(entries_.size() - position);
    }
    CodeStatus StatusOf(const CodeEntry& e) const {
        const int t = static_cast<int>(e.Tag);
        return e.Stamp >= tagStamp_[t] ? e.StoredStatus : tagStatus_[t];
    }
    static bool IsPending(CodeStatus s) { return s == CodeStatus::kP || s == CodeStatus::kPG; }
    void Count(CodeTag tag, CodeStatus status, int delta);

    std::vector<CodeEntry> entries_;  // outermost first
    // Storage positions, ascending: of each tag's codes, and of the codes that were pending
    // when merged (some may have another status by now; they are dropped when met).
    std::vector<uint32_t> byTag_[kCodeTagCount];
    std::vector<uint32_t> pending_;
    // Per tag, how many of byTag_ (from the front) may still hold a code that is not killed:
    // the codes beyond are known to be killed. Valid while liveCursorValid_ is set; statuses
    // between list changes only move towards "K", which keeps it valid.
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
void CodeList::OpenPendingBelow(int32_t below, Open&& open) {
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
            open(IndexOf(pos), s);
        }
    }
    pending_.resize(from);
}

// A queued code: NextCodes(i) with NextBegCodes(i).
struct NextCode {
    CodeTag Tag;
    std::u16string BegTag;
    uint64_t Stamp;  // when BegTag was set
    bool Removed;    // taken out of the middle of the queue; skipped
};

// The queue of pending codes, NextCodes(1) queued first. Codes taken out of the middle stay
// behind as removed slots until they reach an end; the positions of each tag's codes are kept
// in queue order, so that the first and the last code of a tag are found at once. Replacing
// the opening tag of every queued code of a tag is recorded once for the tag and applies to
// the codes queued before it.
class NextCodeQueue {
  public:
    int32_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    int32_t CountOf(CodeTag tag) const {
        return static_cast<int32_t>(byTag_[static_cast<int>(tag)].size());
    }
    // The tag of NextCodes(1); the queue must not be empty.
    CodeTag FrontTag() const { return entries_.front().Tag; }
    // True when the last queued code with the tag is NextCodes(1).
    bool LastOfTagIsFront(CodeTag tag) const;

    void PushBack(CodeTag tag, std::u16string begTag);
    void PushFront(CodeTag tag, std::u16string begTag);
    void PopFront();
    void RemoveFirstOf(CodeTag tag);
    void RemoveLastOf(CodeTag tag);
    // Every queued code with the tag gets the opening tag; returns how many there are.
    int32_t SetBegTagOf(CodeTag tag, std::u16string_view begTag);
    // Calls take(tag, opening tag) for every queued code in queue order, then empties the queue.
    template <typename Take>
    void TakeAll(Take&& take);
    void Clear();

    // Entries visited by the searches and moves of the queue since ClearSteps.
    uint64_t Steps() const { return steps_; }
    void ClearSteps() { steps_ = 0; }

  private:
    NextCode& EntryAt(int64_t position) { return entries_[static_cast<size_t>(position - base_)]; }
    std::u16string& BegTagOf(NextCode& e) {
        const int t = static_cast<int>(e.Tag);
        return e.Stamp > tagStamp_[t] ? e.BegTag : tagBegTag_[t];
    }
    void Remove(int64_t position);
    void TrimRemoved();

    std::deque<NextCode> entries_;  // never starts or ends with a removed slot
    int64_t base_ = 0;              // position of entries_.front()
    std::deque<int64_t> byTag_[kCodeTagCount];
    int32_t count_ = 0;
    uint64_t clock_ = 0;
    uint64_t tagStamp_[kCodeTagCount] = {};
    std::u16string tagBegTag_[kCodeTagCount];
    uint64_t steps_ = 0;
};

template <typename Take>
void NextCodeQueue::TakeAll(Take&& take) {
    for (NextCode& e : entries_) {
        ++steps_;
        if (e.Removed) {
            continue;
        }
        const int t = static_cast<int>(e.Tag);
        if (e.Stamp > tagStamp_[t]) {
            take(e.Tag, std::move(e.BegTag));
        } else {
            take(e.Tag, std::u16string(tagBegTag_[t]));  // shared by the tag's codes
        }
    }
    Clear();
}

struct ConversionState {
    std::u16string strHTML;
    CodeList Codes;           // Codes and BegCodes
    NextCodeQueue NextCodes;  // NextCodes and NextBegCodes
    // Entries visited by the code-list operations besides the lists' own searches (see
    // CodeListWork): the measure of their cost that the tests hold to the input's size.
    uint64_t lCodeListSteps = 0;
    // Above this many steps the code-list operations give up with CodeListWorkExceeded. Not
    // part of the conversion's state (initialisation leaves it alone): tests set it so that a
    // cost that grows faster than the document fails at once instead of running for hours.
    uint64_t lCodeListStepLimit = UINT64_MAX;
    std::u16string strCR;
    std::u16string strCloseTags;
    std::u16string strBreaks;
    std::u16string strBeforeText;
    std::vector<std::u16string> ColorTable;  // element 0 unused
    int32_t SkipCount = 0;
    bool bLineStart = false;
    bool bParPending = false;
    int32_t SkipDepth = 0;
    LineCursor strLine;
    bool bListTable = false;
    std::vector<std::u16string> FontTable;  // element 0 is font 0
    std::u16string strFontString;
    std::u16string strAlignTag;
    std::u16string strFace;
    std::u16string strColor;
    std::u16string strSize;
    int32_t lFontSize = 0;
    int16_t iDefaultSize = 0;
    bool bUseFaces = false;

    // The font tag last built and what it was built from, since the same font words come
    // again and again.
    std::u16string strBuiltColor, strBuiltSize, strBuiltFace, strBuiltTag;
    bool bFontTagBuilt = false;

    // Text of the document reaches the HTML escaped ("&amp;", "&lt;", "&gt;") unless the
    // options say "-ESC".
    bool bEscapeText = true;

    // Unicode characters ("\uN"): the fallback length set by "\uc", the fallback characters
    // still to skip, and the reply waiting to be put in front of the line once they are gone.
    int32_t lUnicodeSkip = 1;
    int32_t lFallbackLeft = 0;
    bool bUnicodePending = false;
    int32_t lUnicodeValue = 0;       // code point of the pending reply
    std::u16string strUnicodeExtra;  // characters of the "\u" word beyond the fallback

    // Code pages of the "\'hh" escapes: each font's (parallel to FontTable), the document's
    // ("\ansicpgN"), and the one in force where no font is (the default font's, else the
    // document's).
    std::vector<EscapeCodePage> FontCodePages;
    EscapeCodePage DocumentCodePage;
    EscapeCodePage DefaultCodePage;
    // Font of the last "\fN" word (also with faces off) since the last reset of the font.
    bool bCodePageFont = false;
    int32_t lCodePageFont = 0;
};

// The calling thread's state.
ConversionState& ThreadConversionState();

// Start-of-conversion values of every field (options and document flags included).
void InitConversionState(ConversionState& st);
void InitCodeLists(ConversionState& st);
void ResetFontState(ConversionState& st);

}  // namespace plenq::converter
