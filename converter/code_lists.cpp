#include "converter/code_lists.h"

#include "converter/text_operations.h"

using namespace std::literals;

namespace plenq::converter {

namespace {

bool IsStructural(CodeTag tag) {
    return tag == CodeTag::kListItem || tag == CodeTag::kAlignTable;
}

// Called before the operations that walk the lists; one walk costs at most the lists' length.
void CheckWork(const ConversionState& st) {
    if (CodeListWork(st) > st.lCodeListStepLimit) {
        throw CodeListWorkExceeded();
    }
}

}  // namespace

// ---- queue ----

void PushNextCode(ConversionState& st, CodeTag tag, std::u16string_view begTag) {
    st.NextCodes.PushBack(tag, std::u16string(begTag));
}

void InsertNextCode(ConversionState& st, CodeTag tag, std::u16string_view begTag) {
    st.NextCodes.PushFront(tag, std::u16string(begTag));
}

bool IsNextCode(const ConversionState& st, CodeTag tag) {
    return st.NextCodes.CountOf(tag) > 0;
}

void ClearNextCodes(ConversionState& st, const CodeTag* tag) {
    CheckWork(st);
    if (tag != nullptr && IsNextCode(st, *tag)) {
        while (st.NextCodes.FrontTag() != *tag) {
            st.NextCodes.PopFront();
        }
        return;
    }
    st.NextCodes.Clear();
}

void RemoveNextCode(ConversionState& st, CodeTag tag) {
    if (IsNextCode(st, tag)) {
        st.NextCodes.RemoveFirstOf(tag);
    }
}

int32_t SetNextBegCode(ConversionState& st, CodeTag tag, std::u16string_view begTag) {
    return st.NextCodes.SetBegTagOf(tag, begTag);
}

// ---- open list ----

bool IsOpenCode(const ConversionState& st, CodeTag tag, bool activeOnly) {
    if (!activeOnly) {
        return st.Codes.CountOf(tag) > 0;
    }
    return st.Codes.CountOf(tag, CodeStatus::kA) + st.Codes.CountOf(tag, CodeStatus::kG) > 0;
}

void ActivateCode(ConversionState& st, CodeTag tag) {
    st.Codes.SetStatusOfTag(tag, CodeStatus::kA);
}

std::u16string_view GetOpenFontTag(const ConversionState& st) {
    return st.Codes.At(st.Codes.OutermostIndexOf(CodeTag::kFont)).BegTag;
}

std::u16string CloseAllCodes(const ConversionState& st) {
    std::u16string out;
    for (int32_t i = 1; i <= st.Codes.Count(); ++i) {
        out.append(ClosingTagText(st.Codes.TagAt(i)));
    }
    return out;
}

void CompactCodes(ConversionState& st) {
    CheckWork(st);
    if (st.Codes.CountOf(CodeStatus::kK) + st.Codes.CountOf(CodeStatus::kEmpty) > 0) {
        st.Codes.RemoveKilled();
    }
}

// ---- reconciliation ----

void MergeNextCodes(ConversionState& st) {
    CheckWork(st);
    NextCodeQueue& q = st.NextCodes;
    if (q.Empty()) {
        return;
    }
    // The last queued list item opens outside the codes queued before it.
    if (q.CountOf(CodeTag::kListItem) > 0 && !q.LastOfTagIsFront(CodeTag::kListItem)) {
        q.RemoveLastOf(CodeTag::kListItem);
        q.PushFront(CodeTag::kListItem, u"<li>");
    }
    // The first queued code becomes the outermost of the new ones, the last the innermost.
    q.TakeAll([&st](CodeTag tag, std::u16string begTag) {
        const CodeStatus status = IsStructural(tag) ? CodeStatus::kPG : CodeStatus::kP;
        st.Codes.PushInnermost(tag, std::move(begTag), status);
    });
}

void MarkCodesKilled(ConversionState& st, bool all, CodeTag tag, CodeStatus spare) {
    CheckWork(st);
    CodeList& codes = st.Codes;
    if (codes.Empty()) {
        return;
    }
    if (spare == CodeStatus::kEmpty) {
        // No status is spared: the same for every code of a tag.
        for (int t = 0; t < kCodeTagCount; ++t) {
            if ((all || t == static_cast<int>(tag)) && codes.CountOf(static_cast<CodeTag>(t)) > 0) {
                codes.SetStatusOfTag(static_cast<CodeTag>(t), CodeStatus::kK);
            }
        }
        return;
    }
    // Only codes not yet killed and not spared change; count them so the scan can stop early.
    // The codes it passes all lie inside one that it kills, so the next run of text closes and
    // removes them.
    int32_t left;
    if (all) {
        left = codes.Count() - codes.CountOf(CodeStatus::kK);
        if (spare != CodeStatus::kK) {
            left -= codes.CountOf(spare);
        }
    } else {
        left = codes.CountOf(tag) - codes.CountOf(tag, CodeStatus::kK);
        if (spare != CodeStatus::kK) {
            left -= codes.CountOf(tag, spare);
        }
    }
    for (int32_t i = 1; left > 0 && i <= codes.Count(); ++i) {
        ++st.lCodeListSteps;
        const CodeStatus s = codes.StatusAt(i);
        if ((all || codes.TagAt(i) == tag) && s != spare && s != CodeStatus::kK) {
            codes.SetStatus(i, CodeStatus::kK);
            --left;
        }
    }
}

void RequeueCodes(ConversionState& st, CodeTag tag) {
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
    int32_t inside[kCodeTagCount];
    int n = 0;
    for (int t = 0; t < kCodeTagCount; ++t) {
        ++st.lCodeListSteps;
        const int32_t i = codes.InnermostLiveIndexOf(static_cast<CodeTag>(t), below);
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
    // Inserted innermost first, so that they stand outermost first at the front of the queue.
    for (int k = 0; k < n; ++k) {
        const CodeEntry& e = codes.At(inside[k]);
        InsertNextCode(st, e.Tag, e.BegTag);
    }
}

void CloseKilledCodes(ConversionState& st, std::u16string& out) {
    CheckWork(st);
    CodeList& codes = st.Codes;
    if (!SameText(GetOpenFontTag(st), st.strFontString)) {
        MarkCodesKilled(st, false, CodeTag::kFont, CodeStatus::kEmpty);
        if (!st.strFontString.empty() &&
            SetNextBegCode(st, CodeTag::kFont, st.strFontString) == 0) {
            PushNextCode(st, CodeTag::kFont, st.strFontString);
        }
    } else if (!IsNextCode(st, CodeTag::kListItem)) {
        ActivateCode(st, CodeTag::kFont);
    }
    // k: the outermost killed code. Walking outward, it is the last of the killed ones. Every
    // code up to it is closed here and removed by CompactCodes.
    int32_t killed = codes.CountOf(CodeStatus::kK);
    if (killed == 0) {
        return;
    }
    int32_t k = 0;
    for (int32_t i = 1; killed > 0; ++i) {
        ++st.lCodeListSteps;
        if (codes.StatusAt(i) == CodeStatus::kK) {
            k = i;
            --killed;
        }
    }
    for (int32_t i = 1; i <= k; ++i) {
        ++st.lCodeListSteps;
        const CodeTag tag = codes.TagAt(i);
        out.append(ClosingTagText(tag));
        if (tag == CodeTag::kListItem) {
            out.append(st.strCR);
        }
    }
    // The codes closed only to keep the nesting open again inside the new ones.
    for (int32_t i = k; i >= 1; --i) {
        ++st.lCodeListSteps;
        if (codes.StatusAt(i) != CodeStatus::kK) {
            if (!IsNextCode(st, codes.TagAt(i))) {
                PushNextCode(st, codes.TagAt(i), codes.At(i).BegTag);
            }
            codes.SetStatus(i, CodeStatus::kK);
        }
    }
}

namespace {

// Opens the pending codes among indexes 1 to `below` - 1, outermost first.
void OpenPendingBelow(ConversionState& st, int32_t below, std::u16string& out) {
    CheckWork(st);
    CodeList& codes = st.Codes;
    if (codes.CountOf(CodeStatus::kP) + codes.CountOf(CodeStatus::kPG) == 0) {
        return;
    }
    codes.OpenPendingBelow(below, [&codes, &out](int32_t i, CodeStatus s) {
        out.append(codes.At(i).BegTag);
        codes.SetStatus(i, s == CodeStatus::kP ? CodeStatus::kA : CodeStatus::kG);
    });
}

}  // namespace

void OpenPendingCodes(ConversionState& st, std::u16string& out) {
    OpenPendingBelow(st, st.Codes.Count() + 1, out);
}

void OpenPendingCodesUntil(ConversionState& st, CodeTag limit, std::u16string& out) {
    const int32_t p = st.Codes.InnermostIndexOf(limit);
    OpenPendingBelow(st, p == 0 ? st.Codes.Count() + 1 : p, out);
}

uint64_t CodeListWork(const ConversionState& st) {
    return st.lCodeListSteps + st.Codes.Steps() + st.NextCodes.Steps();
}

std::u16string BuildFontTag(const ConversionState& st, std::u16string_view color,
                            std::u16string_view size, std::u16string_view face) {
    if (color.empty() && size.empty() && face.empty()) {
        return {};
    }
    std::u16string tag;
    tag.reserve(32 + face.size() + color.size() + size.size());
    tag.append(u"<font"sv);
    if (!face.empty()) {
        tag.append(u" face=\""sv);
        if (st.bEscapeText && face.find_first_of(u"&<>\""sv) != std::u16string_view::npos) {
            AppendEscaped(tag, face, true);
        } else {
            tag.append(face);
        }
        tag.push_back(u'"');
    }
    if (!color.empty()) {
        tag.append(u" color=\""sv);
        tag.append(color);
        tag.push_back(u'"');
    }
    if (!size.empty()) {
        // The number at the start of the size text, 0 when it does not start with one.
        int64_t value = 0;
        for (size_t i = 0; i < size.size() && IsDigit(size[i]) && value < 100000; ++i) {
            value = value * 10 + (size[i] - u'0');
        }
        if (value != st.iDefaultSize) {
            tag.append(u" size="sv);
            tag.append(size);
        }
    }
    tag.push_back(u'>');
    return tag;
}

}  // namespace plenq::converter
