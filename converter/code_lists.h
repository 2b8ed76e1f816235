// Operations on the open and queued formatting codes, and their reconciliation before each
// run of text.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "converter/conversion_state.h"

namespace plenq::converter {

// Queue operations.
void PushNextCode(ConversionState& st, CodeTag tag, std::u16string_view begTag);
void InsertNextCode(ConversionState& st, CodeTag tag, std::u16string_view begTag);
bool IsNextCode(const ConversionState& st, CodeTag tag);
// Drops the queued codes in front of the first one with `tag`; all of them when it is not
// queued or `tag` is empty (nullptr).
void ClearNextCodes(ConversionState& st, const CodeTag* tag);
void RemoveNextCode(ConversionState& st, CodeTag tag);
int32_t SetNextBegCode(ConversionState& st, CodeTag tag, std::u16string_view begTag);

// Open-list operations.
bool IsOpenCode(const ConversionState& st, CodeTag tag, bool activeOnly);
void ActivateCode(ConversionState& st, CodeTag tag);
std::u16string_view GetOpenFontTag(const ConversionState& st);
std::u16string CloseAllCodes(const ConversionState& st);
void CompactCodes(ConversionState& st);

// Reconciliation.
void MergeNextCodes(ConversionState& st);
// Marks the codes with `tag` (every code when `all`) "K", sparing those whose status is
// `spare` (CodeStatus::kEmpty spares none).
void MarkCodesKilled(ConversionState& st, bool all, CodeTag tag, CodeStatus spare);
void RequeueCodes(ConversionState& st, CodeTag tag);
void CloseKilledCodes(ConversionState& st, std::u16string& out);
void OpenPendingCodes(ConversionState& st, std::u16string& out);
void OpenPendingCodesUntil(ConversionState& st, CodeTag limit, std::u16string& out);

// Entries that the code-list operations visited in this conversion: at most a constant times
// the number of words, whatever the document.
uint64_t CodeListWork(const ConversionState& st);

// Raised when CodeListWork passes ConversionState::lCodeListStepLimit.
class CodeListWorkExceeded : public std::runtime_error {
  public:
    CodeListWorkExceeded() : std::runtime_error("code-list step limit exceeded") {}
};

// The opening "<font" tag for colour, size and face; empty when all three are empty.
std::u16string BuildFontTag(const ConversionState& st, std::u16string_view color,
                            std::u16string_view size, std::u16string_view face);

}  // namespace plenq::converter
