#include "converter/code_lists.h"

namespace plenq::converter {

namespace {

bool IsStructural(CodeTag tag) {
    return tag == CodeTag::kListItem || tag == CodeTag::kAlignTable;
}

// Called before the operations that walk the lists; one walk costs at most the lists' length.
template <class Unit>
void CheckWork(const ConversionState<Unit>& st) {
    if (CodeListWork(st) > st.lCodeListStepLimit) {
        throw CodeListWorkExceeded();
    }
}

}  // namespace

// ---- queue ----

template <class Unit>
void PushNextCode(ConversionState<Unit>& st, CodeTag tag, TagId begTag) {
    st.NextCodes.PushBack(tag, begTag);
}

template <class Unit>
void InsertNextCode(ConversionState<Unit>& st, CodeTag tag, TagId begTag) {
    st.NextCodes.PushFront(tag, begTag);
}

template <class Unit>
void ClearNextCodesBefore(ConversionState<Unit>& st, CodeTag tag) {
    CheckWork(st);
    if (IsNextCode(st, tag)) {
        while (st.NextCodes.FrontTag() != tag) {
            st.NextCodes.PopFront();
        }
        return;
    }
    st.NextCodes.Clear();
}

template <class Unit>
void RemoveNextCode(ConversionState<Unit>& st, CodeTag tag) {
    if (IsNextCode(st, tag)) {
        st.NextCodes.RemoveFirstOf(tag);
    }
}

template <class Unit>
int32_t SetNextBegCode(ConversionState<Unit>& st, CodeTag tag, TagId begTag) {
    return st.NextCodes.SetBegTagOf(tag, begTag);
}

// ---- open list ----

template <class Unit>
void AppendAllClosingTags(const ConversionState<Unit>& st, HtmlOutput<Unit>& out) {
    for (int32_t i = 1; i <= st.Codes.Count(); ++i) {
        out.AppendAscii(ClosingTagText(st.Codes.TagAt(i)));
    }
}

// ---- killing ----

template <class Unit>
void KillCodesOf(ConversionState<Unit>& st, CodeTag tag) {
    if (st.Codes.Has(tag)) {
        st.Codes.SetStatusOfTag(tag, CodeStatus::kKilled);
    }
}

template <class Unit>
void KillAllCodes(ConversionState<Unit>& st) {
    for (int t = 0; t < kCodeTagCount; ++t) {
        KillCodesOf(st, static_cast<CodeTag>(t));
    }
}

template <class Unit>
void KillAllExceptOpenStructural(ConversionState<Unit>& st) {
    CheckWork(st);
    // The codes it passes all lie inside one that it kills, so the next run of text closes and
    // removes them.
    st.Codes.KillAllExcept(CodeStatus::kOpenStructural);
}

template <class Unit>
void KillStructuralCodes(ConversionState<Unit>& st) {
    st.Codes.KillWith(CodeStatus::kPendingStructural, CodeStatus::kOpenStructural);
}

// ---- reconciliation ----

template <class Unit>
void MergeNextCodes(ConversionState<Unit>& st) {
    CheckWork(st);
    NextCodeQueue& q = st.NextCodes;
    if (q.Empty()) {
        return;
    }
    // The last queued list item opens outside the codes queued before it.
    if (q.CountOf(CodeTag::kListItem) > 0 && !q.LastOfTagIsFront(CodeTag::kListItem)) {
        q.RemoveLastOf(CodeTag::kListItem);
        q.PushFront(CodeTag::kListItem, TagTable<Unit>::kListItem);
    }
    // The first queued code becomes the outermost of the new ones, the last the innermost.
    q.TakeAll([&st](CodeTag tag, TagId begTag) {
        const CodeStatus status =
            IsStructural(tag) ? CodeStatus::kPendingStructural : CodeStatus::kPending;
        st.Codes.PushInnermost(tag, begTag, status);
    });
}

template <class Unit>
void RequeueCodesInside(ConversionState<Unit>& st, CodeTag tag) {
    CheckWork(st);
    if (IsNextCode(st, tag)) {
        return;
    }
    // The live codes inside the innermost code with the tag (inside all of them when none has
    // it), one of each tag: the innermost, whose element the text inside shows. Queueing every
    // one of them would let a short document multiply its nesting with each switch-off or list
    // item, and would keep a copy queued after the inner code's own switch-off took one away.
    CodeList& codes = st.Codes;
    const int32_t innermost = codes.InnermostIndexOf(tag);
    const int32_t below = innermost == 0 ? codes.Count() + 1 : innermost;
    // Inserted innermost first, so that they stand outermost first at the front of the queue.
    codes.ForEachInnermostLiveBelow(
        below, [&st](CodeTag t, TagId begTag) { InsertNextCode(st, t, begTag); });
}

template <class Unit>
void CloseKilledCodes(ConversionState<Unit>& st, HtmlOutput<Unit>& out) {
    CheckWork(st);
    CodeList& codes = st.Codes;
    if (GetOpenFontTag(st) != st.strFontString) {
        KillCodesOf(st, CodeTag::kFont);
        if (st.strFontString != TagTable<Unit>::kNone &&
            SetNextBegCode(st, CodeTag::kFont, st.strFontString) == 0) {
            PushNextCode(st, CodeTag::kFont, st.strFontString);
        }
    } else if (!IsNextCode(st, CodeTag::kListItem)) {
        ActivateCode(st, CodeTag::kFont);
    }
    // k: the outermost killed code.
    const int32_t k = codes.OutermostIndexWith(CodeStatus::kKilled);
    if (k == 0) {
        return;
    }
    const bool lineBreaks = st.settings->bCR;
    codes.ForEachInnermostFirst(k, [&out, lineBreaks](CodeTag tag) {
        out.AppendAscii(ClosingTagText(tag));
        if (tag == CodeTag::kListItem && lineBreaks) {
            out.AppendAscii("\r\n");
        }
    });
    // The codes closed only to keep the nesting open again inside the new ones.
    codes.KillInside(k, [&st](CodeTag tag, TagId begTag) {
        if (!IsNextCode(st, tag)) {
            PushNextCode(st, tag, begTag);
        }
    });
}

namespace {

// Opens the pending codes among indexes 1 to `below` - 1, outermost first.
template <class Unit>
void OpenPendingBelow(ConversionState<Unit>& st, int32_t below, HtmlOutput<Unit>& out) {
    CheckWork(st);
    CodeList& codes = st.Codes;
    if (!codes.HasAny(CodeStatus::kPending, CodeStatus::kPendingStructural)) {
        return;
    }
    codes.OpenPendingBelow(below, [&](TagId begTag) { out.Append(st.Tags.TextOf(begTag)); });
}

}  // namespace

template <class Unit>
void OpenPendingCodes(ConversionState<Unit>& st, HtmlOutput<Unit>& out) {
    OpenPendingBelow(st, st.Codes.Count() + 1, out);
}

template <class Unit>
void OpenPendingCodesInside(ConversionState<Unit>& st, CodeTag limit, HtmlOutput<Unit>& out) {
    const int32_t p = st.Codes.InnermostIndexOf(limit);
    OpenPendingBelow(st, p == 0 ? st.Codes.Count() + 1 : p, out);
}

template <class Unit>
uint64_t CodeListWork(const ConversionState<Unit>& st) {
    return st.Codes.Steps() + st.NextCodes.Steps();
}

template <class Unit>
Text<Unit> BuildFontTag(const ConversionState<Unit>& st, View<Unit> color, View<Unit> size,
                        View<Unit> face) {
    if (color.empty() && size.empty() && face.empty()) {
        return {};
    }
    const DocumentSettings<Unit>& settings = *st.settings;
    Text<Unit> tag;
    tag.reserve(32 + face.size() + color.size() + size.size());
    AppendAscii(tag, "<font");
    if (!face.empty()) {
        AppendAscii(tag, " face=\"");
        AppendEscapedText(tag, face, settings.bEscapeText, true);
        tag.push_back(static_cast<Unit>('"'));
    }
    if (!color.empty()) {
        AppendAscii(tag, " color=\"");
        tag.append(color);
        tag.push_back(static_cast<Unit>('"'));
    }
    if (!size.empty()) {
        // The number at the start of the size text, 0 when it does not start with one.
        int64_t value = 0;
        for (size_t i = 0;
             i < size.size() && Code(size[i]) >= '0' && Code(size[i]) <= '9' && value < 100000;
             ++i) {
            value = value * 10 + (Code(size[i]) - '0');
        }
        if (value != settings.iDefaultSize) {
            AppendAscii(tag, " size=");
            tag.append(size);
        }
    }
    tag.push_back(static_cast<Unit>('>'));
    return tag;
}

#define PLENQ_CODE_LISTS(Unit)                                                                \
    template void PushNextCode(ConversionState<Unit>&, CodeTag, TagId);                       \
    template void InsertNextCode(ConversionState<Unit>&, CodeTag, TagId);                     \
    template void ClearNextCodesBefore(ConversionState<Unit>&, CodeTag);                      \
    template void RemoveNextCode(ConversionState<Unit>&, CodeTag);                            \
    template int32_t SetNextBegCode(ConversionState<Unit>&, CodeTag, TagId);                  \
    template void AppendAllClosingTags(const ConversionState<Unit>&, HtmlOutput<Unit>&);      \
    template void KillCodesOf(ConversionState<Unit>&, CodeTag);                               \
    template void KillAllCodes(ConversionState<Unit>&);                                       \
    template void KillAllExceptOpenStructural(ConversionState<Unit>&);                        \
    template void KillStructuralCodes(ConversionState<Unit>&);                                \
    template void MergeNextCodes(ConversionState<Unit>&);                                     \
    template void RequeueCodesInside(ConversionState<Unit>&, CodeTag);                        \
    template void CloseKilledCodes(ConversionState<Unit>&, HtmlOutput<Unit>&);                \
    template void OpenPendingCodes(ConversionState<Unit>&, HtmlOutput<Unit>&);                \
    template void OpenPendingCodesInside(ConversionState<Unit>&, CodeTag, HtmlOutput<Unit>&); \
    template uint64_t CodeListWork(const ConversionState<Unit>&);                             \
    template Text<Unit> BuildFontTag(const ConversionState<Unit>&, View<Unit>, View<Unit>,    \
                                     View<Unit>);

PLENQ_CODE_LISTS(char)
PLENQ_CODE_LISTS(char16_t)

}  // namespace plenq::converter
