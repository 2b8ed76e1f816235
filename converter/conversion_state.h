// The converter's working record, one per conversion (and one per chunk of a large document
// converted on several threads).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/escape_code_pages.h"
#include "converter/line_cursor.h"
#include "converter/unit_text.h"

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

std::string_view ClosingTagText(CodeTag tag);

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

// The opening tags of one conversion, each text kept once. The fixed tags have fixed numbers;
// font tags are added as they are built.
template <class Unit>
class TagTable {
  public:
    static constexpr TagId kNone = 0;  // the empty tag
    static constexpr TagId kBold = 1, kItalic = 2, kUnderline = 3, kStrike = 4, kSuper = 5,
                           kSub = 6, kListItem = 7, kAlignCenter = 8, kAlignRight = 9;

    TagTable();
    View<Unit> TextOf(TagId id) const { return texts_[id]; }
    TagId Intern(const Text<Unit>& text);

  private:
    std::vector<Text<Unit>> texts_;
    std::unordered_map<Text<Unit>, TagId> ids_;
};

// Font tags by colour, size and face number, so that the same font words coming again and
// again build their tag once.
class FontTagCache {
  public:
    static uint64_t Key(int32_t color, int32_t size, int32_t face) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(color)) << 32) |
               (static_cast<uint64_t>(size & 0xF) << 28) |
               (static_cast<uint32_t>(face + 1) & 0x0FFFFFFF);
    }
    // The tag of a key, or nullptr.
    const TagId* Find(uint64_t key) const {
        const Slot& s = recent_[Hash(key)];
        if (s.used && s.key == key) {
            return &s.tag;
        }
        const auto it = all_.find(key);
        if (it == all_.end()) {
            return nullptr;
        }
        const_cast<Slot&>(s) = Slot{key, it->second, true};
        return &it->second;
    }
    void Add(uint64_t key, TagId tag) {
        all_[key] = tag;
        recent_[Hash(key)] = Slot{key, tag, true};
    }
    void Clear() {
        all_.clear();
        for (Slot& s : recent_) {
            s.used = false;
        }
    }

  private:
    static size_t Hash(uint64_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> 58; }
    struct Slot {
        uint64_t key = 0;
        TagId tag = 0;
        bool used = false;
    };
    Slot recent_[64];
    std::unordered_map<uint64_t, TagId> all_;
};

// One open code: the entries Codes(i) and BegCodes(i) of the parallel lists, kept together
// so that they can never fall out of step. Its status is read through CodeList::StatusAt.
struct CodeEntry {
    CodeTag Tag;
    CodeStatus StoredStatus;
    TagId BegTag;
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
    void PushInnermost(CodeTag tag, TagId begTag, CodeStatus status);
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
    static bool IsPending(CodeStatus s) {
        return s == CodeStatus::kPending || s == CodeStatus::kPendingStructural;
    }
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
    TagId BegTag;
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

    void PushBack(CodeTag tag, TagId begTag);
    void PushFront(CodeTag tag, TagId begTag);
    void PopFront();
    void RemoveFirstOf(CodeTag tag);
    void RemoveLastOf(CodeTag tag);
    // Every queued code with the tag gets the opening tag; returns how many there are.
    int32_t SetBegTagOf(CodeTag tag, TagId begTag);
    // The queued codes in queue order, as (tag, opening tag).
    std::vector<std::pair<CodeTag, TagId>> Codes() const {
        std::vector<std::pair<CodeTag, TagId>> codes;
        for (const NextCode& e : entries_) {
            if (!e.Removed) {
                const int t = static_cast<int>(e.Tag);
                codes.emplace_back(e.Tag, e.Stamp > tagStamp_[t] ? e.BegTag : tagBegTag_[t]);
            }
        }
        return codes;
    }
    // Calls take(tag, opening tag) for every queued code in queue order, then empties the queue.
    template <typename Take>
    void TakeAll(Take&& take);
    void Clear();

    // Entries visited by the searches and moves of the queue since ClearSteps.
    uint64_t Steps() const { return steps_; }
    void ClearSteps() { steps_ = 0; }

  private:
    NextCode& EntryAt(int64_t position) { return entries_[static_cast<size_t>(position - base_)]; }
    TagId& BegTagOf(NextCode& e) {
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
    TagId tagBegTag_[kCodeTagCount] = {};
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
            take(e.Tag, e.BegTag);
        } else {
            take(e.Tag, tagBegTag_[t]);  // shared by the tag's codes
        }
    }
    Clear();
}

// What stays fixed for a whole conversion: the options and what the header of the document
// says. Shared by the chunks of a conversion on several threads.
template <class Unit>
struct DocumentSettings {
    bool bCR = false;  // "+CR": CR LF after every "<br>" and every "</li>" written
    int16_t iDefaultSize = 0;
    bool bUseFaces = true;
    bool bEscapeText = true;  // "&", "<", ">" of the document text as entities unless "-ESC"
    bool bListTable = false;
    std::vector<Text<Unit>> ColorTable{1};  // element 0 unused
    // Face names as they are written in font tags (UTF-8 for bytes), element 0 is font 0.
    std::vector<Text<Unit>> FontTable{1};
    // Code pages of the "\'hh" escapes: each font's (parallel to FontTable), and the one in
    // force where no font is (the document's default font's, else the document's own).
    std::vector<EscapeCodePage> FontCodePages{1};
    EscapeCodePage DocumentCodePage;  // "\ansicpgN"
    EscapeCodePage DefaultCodePage;
    // Above this many steps the code-list operations give up with CodeListWorkExceeded (set
    // by tests, so that a cost growing faster than the document fails at once).
    uint64_t lCodeListStepLimit = UINT64_MAX;
};

// The limit of code-list steps for the conversions of the calling thread, and the steps of its
// last conversion in one pass: what tests hold to the size of the input.
struct ConversionLimits {
    uint64_t lCodeListStepLimit = UINT64_MAX;
    uint64_t lCodeListWork = 0;
};
ConversionLimits& ThreadConversionLimits();
inline uint64_t CodeListWork(const ConversionLimits& limits) {
    return limits.lCodeListWork;
}

// What is carried from word to word: everything here can change what later words write, so
// the chunks of a parallel conversion compare all of it (SameFlow), and a field added here
// must be added there.
template <class Unit>
struct ConversionFlow {
    CodeList Codes;              // Codes and BegCodes
    NextCodeQueue NextCodes;     // NextCodes and NextBegCodes
    int32_t lPendingBreaks = 0;  // "<br>" (and CR LF) queued by paragraph ends
    int32_t SkipCount = 0;
    bool bLineStart = true;
    bool bParPending = false;
    int32_t SkipDepth = 0;
    LineCursor<Unit> strLine;
    TagId strFontString = 0;
    TagId strAlignTag = 0;
    // The current font: colour number (0 for none; the colour is "#" and that entry of the
    // colour table), face number (-1 for none) and size on the 1 to 8 scale (0 for none).
    int32_t lColor = 0;
    int32_t lFace = -1;
    int32_t lFontSize = 0;
    // Font of the last "\fN" word (also with faces off) since the last reset of the font.
    bool bCodePageFont = false;
    int32_t lCodePageFont = 0;
    // Unicode characters ("\uN"): the fallback length set by "\uc", the fallback characters
    // still to skip, and the reply waiting to be put in front of the line once they are gone.
    int32_t lUnicodeSkip = 1;
    int32_t lFallbackLeft = 0;
    bool bUnicodePending = false;
    int32_t lUnicodeValue = 0;   // code point of the pending reply
    Text<Unit> strUnicodeExtra;  // document text of the "\u" word beyond the fallback
};

template <class Unit>
struct ConversionState : ConversionFlow<Unit> {
    const DocumentSettings<Unit>* settings = nullptr;

    // The HTML written so far.
    Text<Unit> strHTML;

    // Entries visited by the code-list operations besides the lists' own searches (see
    // CodeListWork), and the limit from the settings.
    uint64_t lCodeListSteps = 0;
    uint64_t lCodeListStepLimit = UINT64_MAX;

    // Within the writing of one text word only; empty between words.
    Text<Unit> strCloseTags;
    Text<Unit> strBeforeText;

    // Caches that change no result: the opening tags, and the font tags built so far by
    // colour, size and face.
    TagTable<Unit> Tags;
    FontTagCache FontTags;
};

// Start values of every field, for a conversion with these settings.
template <class Unit>
void InitConversionState(ConversionState<Unit>& st, const DocumentSettings<Unit>& settings);
template <class Unit>
void ResetFontState(ConversionState<Unit>& st);

// A copy of a flow made to compare with later: the open and queued codes as plain lists, the
// put-back text, the place in the line, and every other field as it is.
template <class Unit>
struct FlowSnapshot {
    struct Code {
        CodeTag tag;
        CodeStatus status;
        TagId begTag;
    };
    std::vector<Code> codes;  // index 1 first
    std::vector<std::pair<CodeTag, TagId>> queued;
    int32_t lPendingBreaks, SkipCount, SkipDepth;
    bool bLineStart, bParPending;
    TagId strFontString, strAlignTag;
    int32_t lColor, lFace, lFontSize;
    bool bCodePageFont;
    int32_t lCodePageFont;
    int32_t lUnicodeSkip, lFallbackLeft;
    bool bUnicodePending;
    int32_t lUnicodeValue;
    Text<Unit> strUnicodeExtra;
    Text<Unit> putBack;
    std::string putBackMarkup;
    const Unit* lineRest;
    size_t lineLength;
};

template <class Unit>
FlowSnapshot<Unit> SnapshotOf(const ConversionFlow<Unit>& flow);

// Whether a state and a snapshot taken at the same place of a document write the same HTML
// from there on: every field carried from word to word is compared (tags by their text).
template <class Unit>
bool SameFlow(const ConversionFlow<Unit>& a, const TagTable<Unit>& aTags,
              const FlowSnapshot<Unit>& b, const TagTable<Unit>& bTags);

}  // namespace plenq::converter
