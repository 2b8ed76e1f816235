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

// A queued code: NextCodes(i) with NextBegCodes(i).
struct NextCode {
    CodeTag Tag;
    std::u16string BegTag;
};

// The open codes, index 1 innermost and index n outermost. Stored outermost first, so that
// merging new innermost codes appends at the end and closing the innermost codes works on the
// tail; counts by tag and status let the searches stop as soon as nothing is left to find.
// Giving every code of one tag the same status is recorded once for the tag and applies to
// the codes set before it, so that killing and reviving all font codes costs the same
// however many are nested.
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
    // Index of the outermost code with the tag, 0 when there is none.
    int32_t OutermostIndexOf(CodeTag tag) const {
        const size_t pos = firstPos_[static_cast<int>(tag)];
        return pos == kNone ? 0 : static_cast<int32_t>(entries_.size() - pos);
    }
    int32_t CountOf(CodeTag tag, CodeStatus status) const { return counts_[Cell(tag, status)]; }
    int32_t CountOf(CodeStatus status) const { return statusCounts_[static_cast<int>(status)]; }

  private:
    static int Cell(CodeTag tag, CodeStatus status) {
        return static_cast<int>(tag) * kStatusCount + static_cast<int>(status);
    }
    size_t Position(int32_t index) const { return entries_.size() - static_cast<size_t>(index); }
    CodeStatus StatusOf(const CodeEntry& e) const {
        const int t = static_cast<int>(e.Tag);
        return e.Stamp >= tagStamp_[t] ? e.StoredStatus : tagStatus_[t];
    }
    void Count(CodeTag tag, CodeStatus status, int delta);

    static constexpr size_t kNone = SIZE_MAX;

    std::vector<CodeEntry> entries_;  // outermost first
    size_t firstPos_[kCodeTagCount];  // storage position of the outermost code of each tag
    int32_t counts_[kCodeTagCount * kStatusCount] = {};
    int32_t statusCounts_[kStatusCount] = {};
    int32_t tagCounts_[kCodeTagCount] = {};
    uint64_t clock_ = 0;
    uint64_t tagStamp_[kCodeTagCount] = {};
    CodeStatus tagStatus_[kCodeTagCount] = {};
};

// The queue of pending codes, NextCodes(1) queued first.
class NextCodeQueue {
  public:
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    const NextCode& At(int32_t index) const { return entries_[static_cast<size_t>(index - 1)]; }
    NextCode& At(int32_t index) { return entries_[static_cast<size_t>(index - 1)]; }
    int32_t CountOf(CodeTag tag) const { return counts_[static_cast<int>(tag)]; }

    void PushBack(CodeTag tag, std::u16string begTag);
    void PushFront(CodeTag tag, std::u16string begTag);
    void PopFront();
    void Erase(int32_t index);
    void Clear();

  private:
    std::deque<NextCode> entries_;
    int32_t counts_[kCodeTagCount] = {};
};

struct ConversionState {
    std::u16string strHTML;
    CodeList Codes;           // Codes and BegCodes
    NextCodeQueue NextCodes;  // NextCodes and NextBegCodes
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
