#include "main_library/default_text.h"

#include <new>

#include "common/run_time_error.h"
#include "component/com_frame.h"

namespace plenq::com {

std::u16string DefaultText(const VARIANT& value) {
    // The value a chain of references leads to; a null pointer on the way is no value at all.
    const VARIANT* target = &value;
    for (int depth = 0; target->vt == (VT_VARIANT | VT_BYREF); ++depth) {
        if (target->pvarVal == nullptr || depth == kMaxReferenceDepth) {
            RaiseError(kTypeMismatch);
        }
        target = target->pvarVal;
    }
    if ((target->vt & VT_BYREF) != 0 && target->byref == nullptr) {
        RaiseError(kTypeMismatch);
    }
    const VARTYPE type = static_cast<VARTYPE>(target->vt & ~VT_BYREF);
    if (type == VT_NULL) {
        RaiseError(kInvalidUseOfNull);
    }
    if (type == VT_ERROR) {
        const SCODE code = (target->vt & VT_BYREF) != 0 ? *target->pscode : target->scode;
        // An argument left out by a late-bound caller reads as nothing at all.
        if (code == DISP_E_PARAMNOTFOUND) {
            return {};
        }
        RaiseError(kTypeMismatch);
    }
    // Refused before any copy is made: arrays (of any size), objects without a value, records.
    if ((type & VT_ARRAY) != 0 || type == VT_UNKNOWN || type == VT_RECORD) {
        RaiseError(kTypeMismatch);
    }
    VARIANT plain;
    VariantInit(&plain);
    HRESULT hr = VariantCopyInd(&plain, const_cast<VARIANT*>(target));
    if (hr == E_OUTOFMEMORY) {
        throw std::bad_alloc();
    }
    if (FAILED(hr)) {
        RaiseError(kTypeMismatch);
    }
    VARIANT text;
    VariantInit(&text);
    hr = VariantChangeTypeEx(&text, &plain, GetUserDefaultLCID(), VARIANT_ALPHABOOL, VT_BSTR);
    VariantClear(&plain);
    if (hr == E_OUTOFMEMORY) {
        throw std::bad_alloc();
    }
    if (FAILED(hr) || text.vt != VT_BSTR) {
        VariantClear(&text);
        RaiseError(kTypeMismatch);
    }
    std::u16string result(View(text.bstrVal));
    VariantClear(&text);
    return result;
}

}  // namespace plenq::com
