#include "converter/code_lists.h"

namespace plenq::converter {

// ---- queue ----

void ClearNextCodesBefore(CodeLists& st, CodeTag tag) {
    CheckWork(st);
    if (IsNextCode(st, tag)) {
        while (st.NextCodes.FrontTag() != tag) {
            st.NextCodes.PopFront();
        }
        return;
    }
    st.NextCodes.Clear();
}

// ---- killing ----

void KillAllCodes(CodeLists& st) {
    for (int t = 0; t < kCodeTagCount; ++t) {
        KillCodesOf(st, static_cast<CodeTag>(t));
    }
}

void KillAllExceptOpenStructural(CodeLists& st) {
    CheckWork(st);
    // The codes it passes all lie inside one that it kills, so the next run of text closes and
    // removes them.
    st.Codes.KillAllExcept(CodeStatus::kOpenStructural);
}

void KillStructuralCodes(CodeLists& st) {
    st.Codes.KillWith(CodeStatus::kPendingStructural, CodeStatus::kOpenStructural);
}

// ---- reconciliation ----

void RequeueCodesInside(CodeLists& st, CodeTag tag) {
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
Text<Unit> BuildFontTag(const DocumentSettings<Unit>& settings, View<Unit> color, View<Unit> size,
                        View<Unit> face) {
    if (color.empty() && size.empty() && face.empty()) {
        return {};
    }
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

template Text<char> BuildFontTag(const DocumentSettings<char>&, View<char>, View<char>, View<char>);
template Text<char16_t> BuildFontTag(const DocumentSettings<char16_t>&, View<char16_t>,
                                     View<char16_t>, View<char16_t>);

}  // namespace plenq::converter
