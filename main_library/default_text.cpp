#include "main_library/default_text.h"

#include <new>

#include "common/run_time_error.h"
#include "component/com_frame.h"

namespace plenq::com {

std::u16string DefaultText(const VARIANT& value) {
    VARIANT plain;
    VariantInit(&plain);
    HRESULT hr = VariantCopyInd(&plain, const_cast<VARIANT*>(&value));
    if (hr == E_OUTOFMEMORY) {
        throw std::bad_alloc();
    }
    if (FAILED(hr)) {
        RaiseError(kTypeMismatch);
    }
    // A reference to a variant holding a reference: VariantCopyInd follows one level only.
    if (plain.vt == (VT_VARIANT | VT_BYREF) && plain.pvarVal != nullptr) {
        VARIANT inner;
        VariantInit(&inner);
        hr = VariantCopyInd(&inner, plain.pvarVal);
        VariantClear(&plain);
        if (FAILED(hr)) {
            RaiseError(hr == E_OUTOFMEMORY ? 7 : kTypeMismatch);
        }
        plain = inner;
    }
    if (plain.vt == VT_NULL) {
        RaiseError(kInvalidUseOfNull);
    }
    // An argument left out by a late-bound caller reads as nothing at all.
    if (plain.vt == VT_ERROR && plain.scode == DISP_E_PARAMNOTFOUND) {
        return {};
    }
    if (plain.vt == VT_ERROR || (plain.vt & VT_ARRAY) != 0 || plain.vt == VT_UNKNOWN ||
        plain.vt == VT_RECORD) {
        VariantClear(&plain);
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
