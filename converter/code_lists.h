// Operations on the open and queued formatting codes, and their reconciliation before each
// run of text. They work on the code lists alone; only the ones that write tags, and the
// building of a font tag, depend on the code unit of the output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "converter/conversion_state.h"

namespace plenq::converter {

// Raised when CodeListWork passes the limit of the settings.
class CodeListWorkExceeded : public std::runtime_error {
  public:
    CodeListWorkExceeded() : std::runtime_error("code-list step limit exceeded") {}
};

// Entries that the code-list operations visited in this conversion: at most a constant times
// the number of words, whatever the document.
inline uint64_t CodeListWork(const CodeLists& st) {
    return st.Codes.Steps() + st.NextCodes.Steps();
}

// Called before the operations that walk the lists; one walk costs at most the lists' length.
inline void CheckWork(const CodeLists& st) {
    if (CodeListWork(st) > st.lCodeListStepLimit) {
        throw CodeListWorkExceeded();
    }
}

// Queue operations.
inline void PushNextCode(CodeLists& st, CodeTag tag, TagId begTag) {
    st.NextCodes.PushBack(tag, begTag);
}

inline void InsertNextCode(CodeLists& st, CodeTag tag, TagId begTag) {
    st.NextCodes.PushFront(tag, begTag);
}

inline bool IsNextCode(const CodeLists& st, CodeTag tag) {
    return st.NextCodes.CountOf(tag) > 0;
}
// Drops the queued codes in front of the first one with `tag`; all of them when it is not
// queued.
void ClearNextCodesBefore(CodeLists& st, CodeTag tag);
inline void RemoveNextCode(CodeLists& st, CodeTag tag) {
    if (IsNextCode(st, tag)) {
        st.NextCodes.RemoveFirstOf(tag);
    }
}

inline int32_t SetNextBegCode(CodeLists& st, CodeTag tag, TagId begTag) {
    return st.NextCodes.SetBegTagOf(tag, begTag);
}

// Open-list operations.
inline bool IsOpenCode(const CodeLists& st, CodeTag tag) {
    return st.Codes.Has(tag);
}
// Open with its opening tag written (open or open structural).
inline bool IsActiveCode(const CodeLists& st, CodeTag tag) {
    return st.Codes.HasAny(tag, CodeStatus::kOpen, CodeStatus::kOpenStructural);
}
inline void ActivateCode(CodeLists& st, CodeTag tag) {
    st.Codes.SetStatusOfTag(tag, CodeStatus::kOpen);
}
inline TagId GetOpenFontTag(const CodeLists& st) {
    return st.Codes.OutermostBegTagOf(CodeTag::kFont);
}
// The closing tags of every open code, innermost first.
template <class Unit>
void AppendAllClosingTags(const CodeLists& st, HtmlOutput<Unit>& out) {
    for (int32_t i = 1; i <= st.Codes.Count(); ++i) {
        out.AppendAscii(ClosingTagText(st.Codes.TagAt(i)));
    }
}
inline void CompactCodes(CodeLists& st) {
    if (st.Codes.HasAny(CodeStatus::kKilled, CodeStatus::kEmpty)) {
        st.Codes.RemoveKilled();
    }
}

// Marking codes to be closed.
inline void KillCodesOf(CodeLists& st, CodeTag tag) {
    if (st.Codes.Has(tag)) {
        st.Codes.SetStatusOfTag(tag, CodeStatus::kKilled);
    }
}

void KillAllCodes(CodeLists& st);
// Every code except the open list items and alignment tables.
void KillAllExceptOpenStructural(CodeLists& st);
// The list items and alignment tables, open or only merged.
void KillStructuralCodes(CodeLists& st);

// Reconciliation.
inline bool IsStructural(CodeTag tag) {
    return tag == CodeTag::kListItem || tag == CodeTag::kAlignTable;
}
inline void MergeNextCodes(CodeLists& st) {
    CheckWork(st);
    NextCodeQueue& q = st.NextCodes;
    if (q.Empty()) {
        return;
    }
    // The last queued list item opens outside the codes queued before it.
    if (q.CountOf(CodeTag::kListItem) > 0 && !q.LastOfTagIsFront(CodeTag::kListItem)) {
        q.RemoveLastOf(CodeTag::kListItem);
        q.PushFront(CodeTag::kListItem, FixedTagIds::kListItem);
    }
    // The first queued code becomes the outermost of the new ones, the last the innermost.
    q.TakeAll([&st](CodeTag tag, TagId begTag) {
        const CodeStatus status =
            IsStructural(tag) ? CodeStatus::kPendingStructural : CodeStatus::kPending;
        st.Codes.PushInnermost(tag, begTag, status);
    });
}

// Queues again, at the front, the live codes inside the innermost open code with `tag`,
// unless `tag` itself is queued.
void RequeueCodesInside(CodeLists& st, CodeTag tag);
// Queues again every live code.
inline void RequeueAllCodes(CodeLists& st) {
    RequeueCodesInside(st, CodeTag::kNoSuchTag);
}

// The first part of CloseKilledCodes: brings the open font in line with the one in force
// and returns the index of the outermost killed code (0 when none is killed).
inline int32_t PrepareClosing(CodeLists& st) {
    CheckWork(st);
    if (GetOpenFontTag(st) != st.strFontString) {
        KillCodesOf(st, CodeTag::kFont);
        if (st.strFontString != FixedTagIds::kNone &&
            SetNextBegCode(st, CodeTag::kFont, st.strFontString) == 0) {
            PushNextCode(st, CodeTag::kFont, st.strFontString);
        }
    } else if (!IsNextCode(st, CodeTag::kListItem)) {
        ActivateCode(st, CodeTag::kFont);
    }
    // The outermost killed code.
    return st.Codes.OutermostIndexWith(CodeStatus::kKilled);
}

// Queues again, outermost first, the live codes of indexes 1 to k, which are closed only to
// keep the nesting, and kills them.
inline void RequeueClosed(CodeLists& st, int32_t k) {
    // The codes closed only to keep the nesting open again inside the new ones.
    st.Codes.KillInside(k, [&st](CodeTag tag, TagId begTag) {
        if (!IsNextCode(st, tag)) {
            PushNextCode(st, tag, begTag);
        }
    });
}

// The index below which the pending codes inside the innermost code with `limit` lie
// (every code when none has it); checks the work of the walk that follows.
inline int32_t PendingLimit(CodeLists& st, CodeTag limit) {
    CheckWork(st);
    const int32_t p = st.Codes.InnermostIndexOf(limit);
    return p == 0 ? st.Codes.Count() + 1 : p;
}

inline int32_t PendingLimit(CodeLists& st) {
    CheckWork(st);
    return st.Codes.Count() + 1;
}

// Writes the closing tags of the killed codes and of the codes inside them, innermost first,
// with CR LF after each list item when `lineBreaks`.
template <class Unit>
void CloseKilledCodes(CodeLists& st, bool lineBreaks, HtmlOutput<Unit>& out) {
    const int32_t k = PrepareClosing(st);
    if (k == 0) {
        return;
    }
    st.Codes.ForEachInnermostFirst(k, [&out, lineBreaks](CodeTag tag) {
        out.AppendAscii(ClosingTagText(tag));
        if (tag == CodeTag::kListItem && lineBreaks) {
            out.AppendAscii("\r\n");
        }
    });
    RequeueClosed(st, k);
}

// Writes the opening tags of the pending codes below index `below`, outermost first, and
// opens them.
template <class Unit>
void OpenPendingBelow(CodeLists& st, int32_t below, const TagTable<Unit>& tags,
                      HtmlOutput<Unit>& out) {
    CodeList& codes = st.Codes;
    if (!codes.HasAny(CodeStatus::kPending, CodeStatus::kPendingStructural)) {
        return;
    }
    codes.OpenPendingBelow(below, [&](TagId begTag) { out.Append(tags.TextOf(begTag)); });
}
template <class Unit>
void OpenPendingCodes(CodeLists& st, const TagTable<Unit>& tags, HtmlOutput<Unit>& out) {
    OpenPendingBelow(st, PendingLimit(st), tags, out);
}
// The same for the codes inside the innermost code with `limit` only.
template <class Unit>
void OpenPendingCodesInside(CodeLists& st, CodeTag limit, const TagTable<Unit>& tags,
                            HtmlOutput<Unit>& out) {
    OpenPendingBelow(st, PendingLimit(st, limit), tags, out);
}

// The opening "<font" tag for colour, size and face; empty when all three are empty.
template <class Unit>
Text<Unit> BuildFontTag(const DocumentSettings<Unit>& settings, View<Unit> color, View<Unit> size,
                        View<Unit> face);

}  // namespace plenq::converter
