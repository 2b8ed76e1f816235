// Operations on the open and queued formatting codes, and their reconciliation before each
// run of text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "converter/conversion_state.h"

namespace plenq::converter {

// Queue operations.
template <class Unit>
void PushNextCode(ConversionState<Unit>& st, CodeTag tag, TagId begTag);
template <class Unit>
void InsertNextCode(ConversionState<Unit>& st, CodeTag tag, TagId begTag);
template <class Unit>
bool IsNextCode(const ConversionState<Unit>& st, CodeTag tag) {
    return st.NextCodes.CountOf(tag) > 0;
}
// Drops the queued codes in front of the first one with `tag`; all of them when it is not
// queued.
template <class Unit>
void ClearNextCodesBefore(ConversionState<Unit>& st, CodeTag tag);
template <class Unit>
void RemoveNextCode(ConversionState<Unit>& st, CodeTag tag);
template <class Unit>
int32_t SetNextBegCode(ConversionState<Unit>& st, CodeTag tag, TagId begTag);

// Open-list operations.
template <class Unit>
bool IsOpenCode(const ConversionState<Unit>& st, CodeTag tag) {
    return st.Codes.Has(tag);
}
// Open with its opening tag written (open or open structural).
template <class Unit>
bool IsActiveCode(const ConversionState<Unit>& st, CodeTag tag) {
    return st.Codes.HasAny(tag, CodeStatus::kOpen, CodeStatus::kOpenStructural);
}
template <class Unit>
void ActivateCode(ConversionState<Unit>& st, CodeTag tag) {
    st.Codes.SetStatusOfTag(tag, CodeStatus::kOpen);
}
template <class Unit>
TagId GetOpenFontTag(const ConversionState<Unit>& st) {
    return st.Codes.OutermostBegTagOf(CodeTag::kFont);
}
// The closing tags of every open code, innermost first.
template <class Unit>
void AppendAllClosingTags(const ConversionState<Unit>& st, HtmlOutput<Unit>& out);
template <class Unit>
void CompactCodes(ConversionState<Unit>& st) {
    if (st.Codes.HasAny(CodeStatus::kKilled, CodeStatus::kEmpty)) {
        st.Codes.RemoveKilled();
    }
}

// Marking codes to be closed.
template <class Unit>
void KillCodesOf(ConversionState<Unit>& st, CodeTag tag);
template <class Unit>
void KillAllCodes(ConversionState<Unit>& st);
// Every code except the open list items and alignment tables.
template <class Unit>
void KillAllExceptOpenStructural(ConversionState<Unit>& st);
// The list items and alignment tables, open or only merged.
template <class Unit>
void KillStructuralCodes(ConversionState<Unit>& st);

// Reconciliation.
template <class Unit>
void MergeNextCodes(ConversionState<Unit>& st);
// Queues again, at the front, the live codes inside the innermost open code with `tag`,
// unless `tag` itself is queued.
template <class Unit>
void RequeueCodesInside(ConversionState<Unit>& st, CodeTag tag);
// Queues again every live code.
template <class Unit>
void RequeueAllCodes(ConversionState<Unit>& st) {
    RequeueCodesInside(st, CodeTag::kNoSuchTag);
}
template <class Unit>
void CloseKilledCodes(ConversionState<Unit>& st, HtmlOutput<Unit>& out);
template <class Unit>
void OpenPendingCodes(ConversionState<Unit>& st, HtmlOutput<Unit>& out);
// The same for the codes inside the innermost code with `limit` only.
template <class Unit>
void OpenPendingCodesInside(ConversionState<Unit>& st, CodeTag limit, HtmlOutput<Unit>& out);

// Entries that the code-list operations visited in this conversion: at most a constant times
// the number of words, whatever the document.
template <class Unit>
uint64_t CodeListWork(const ConversionState<Unit>& st);

// Raised when CodeListWork passes the limit of the settings.
class CodeListWorkExceeded : public std::runtime_error {
  public:
    CodeListWorkExceeded() : std::runtime_error("code-list step limit exceeded") {}
};

// The opening "<font" tag for colour, size and face; empty when all three are empty.
template <class Unit>
Text<Unit> BuildFontTag(const ConversionState<Unit>& st, View<Unit> color, View<Unit> size,
                        View<Unit> face);

}  // namespace plenq::converter
