// Late-bound calls. The type library's own Invoke does the conversions and the call; this puts
// the arguments in the shape it needs first, so scripts can call every method the way they do.
#include <vector>

#include "component/com_frame.h"

namespace plenq::com {
namespace {

bool IsMissing(const VARIANTARG& arg) {
    return arg.vt == VT_ERROR && arg.scode == DISP_E_PARAMNOTFOUND;
}

bool IsStringReference(const ELEMDESC& element) {
    const TYPEDESC& type = element.tdesc;
    return type.vt == VT_PTR && type.lptdesc != nullptr && type.lptdesc->vt == VT_BSTR;
}

// Releases the FUNCDESC when the call ends.
class FuncDescHolder {
  public:
    FuncDescHolder(ITypeInfo* info, FUNCDESC* desc) : info_(info), desc_(desc) {}
    ~FuncDescHolder() {
        if (desc_ != nullptr) {
            info_->ReleaseFuncDesc(desc_);
        }
    }
    FuncDescHolder(const FuncDescHolder&) = delete;
    FuncDescHolder& operator=(const FuncDescHolder&) = delete;
    const FUNCDESC* get() const { return desc_; }

  private:
    ITypeInfo* info_;
    FUNCDESC* desc_;
};

FUNCDESC* FindMethod(ITypeInfo* info, DISPID member) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        return nullptr;
    }
    WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < count; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc))) {
            continue;
        }
        if (desc->memid == member && desc->invkind == INVOKE_FUNC) {
            return desc;
        }
        info->ReleaseFuncDesc(desc);
    }
    return nullptr;
}

// Owns the converted copies made for one call.
struct Temporaries {
    std::vector<VARIANT> values;
    std::vector<BSTR> strings;
    ~Temporaries() {
        for (VARIANT& value : values) {
            VariantClear(&value);
        }
    }
};

// The value at the end of a chain of VARIANT references (checked by CheckDispatchArguments).
const VARIANT* Referenced(const VARIANT* value) {
    for (int depth = 0; value->vt == (VT_VARIANT | VT_BYREF) && depth < kMaxReferenceDepth;
         ++depth) {
        value = value->pvarVal;
    }
    return value;
}

// False when reading the argument could follow a null pointer.
bool IsReadable(const VARIANTARG& arg) {
    const VARIANT* value = &arg;
    for (int depth = 0;; ++depth) {
        if ((value->vt & VT_BYREF) != 0 && value->byref == nullptr) {
            return false;
        }
        if ((value->vt & VT_TYPEMASK) == VT_RECORD && (value->vt & VT_ARRAY) == 0 &&
            value->pRecInfo == nullptr) {
            return false;
        }
        if (value->vt != (VT_VARIANT | VT_BYREF)) {
            return true;
        }
        if (depth == kMaxReferenceDepth) {
            return false;
        }
        value = value->pvarVal;
    }
}

}  // namespace

HRESULT CheckDispatchArguments(const DISPPARAMS* params, UINT* argErr) noexcept {
    if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr) ||
        params->cNamedArgs > params->cArgs) {
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < params->cArgs; ++i) {
        if (!IsReadable(params->rgvarg[i])) {
            if (argErr != nullptr) {
                *argErr = i;
            }
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

HRESULT InvokeThroughTypeInfo(ITypeInfo* typeInfo, void* instance, DISPID member, LCID lcid,
                              WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                              UINT* argErr) {
    FuncDescHolder method(typeInfo, FindMethod(typeInfo, member));
    if (method.get() == nullptr || (flags & DISPATCH_METHOD) == 0) {
        // Unknown members and non-method calls get the type library's own answer.
        return typeInfo->Invoke(instance, member, flags, params, result, excepInfo, argErr);
    }
    try {
        const FUNCDESC* desc = method.get();
        UINT declared = 0;
        while (declared < static_cast<UINT>(desc->cParams) &&
               (desc->lprgelemdescParam[declared].paramdesc.wParamFlags & PARAMFLAG_FRETVAL) == 0) {
            ++declared;
        }
        const UINT given = params->cArgs;
        const UINT named = params->cNamedArgs;
        if (given > declared) {
            return DISP_E_BADPARAMCOUNT;
        }

        // args[k] is the argument of parameter k (first parameter first); source[k] is its
        // index in the caller's rgvarg, for argErr.
        std::vector<VARIANTARG> args(declared);
        std::vector<UINT> source(declared, 0);
        std::vector<bool> present(declared, false);
        for (UINT k = 0; k < declared; ++k) {
            VariantInit(&args[k]);
            args[k].vt = VT_ERROR;
            args[k].scode = DISP_E_PARAMNOTFOUND;
        }
        for (UINT i = 0; i < named; ++i) {
            DISPID id = params->rgdispidNamedArgs[i];
            if (id < 0 || static_cast<UINT>(id) >= declared || present[id]) {
                if (argErr != nullptr) {
                    *argErr = i;
                }
                return DISP_E_PARAMNOTFOUND;
            }
            args[id] = params->rgvarg[i];
            source[id] = i;
            present[id] = true;
        }
        for (UINT k = 0; k < given - named; ++k) {
            UINT index = given - 1 - k;
            if (present[k]) {
                if (argErr != nullptr) {
                    *argErr = index;
                }
                return DISP_E_PARAMNOTFOUND;
            }
            args[k] = params->rgvarg[index];
            source[k] = index;
            present[k] = true;
        }

        Temporaries temps;
        temps.values.reserve(declared);
        temps.strings.assign(declared, nullptr);
        for (UINT k = 0; k < declared; ++k) {
            const ELEMDESC& element = desc->lprgelemdescParam[k];
            const bool optional = (element.paramdesc.wParamFlags & PARAMFLAG_FOPT) != 0;
            if (!present[k] || IsMissing(args[k])) {
                if (!optional) {
                    if (!present[k]) {
                        return DISP_E_BADPARAMCOUNT;
                    }
                    if (argErr != nullptr) {
                        *argErr = source[k];
                    }
                    return DISP_E_PARAMNOTFOUND;
                }
                if (IsStringReference(element)) {
                    // An omitted optional string is an empty one.
                    args[k].vt = VT_BSTR | VT_BYREF;
                    args[k].pbstrVal = &temps.strings[k];
                }
                continue;
            }
            const VARIANT* value = Referenced(&args[k]);
            if (!IsStringReference(element)) {
                // The type library converts a by-value string from the value itself, whatever
                // chain of variables it was passed through.
                if (element.tdesc.vt == VT_BSTR) {
                    args[k] = *value;
                }
                continue;
            }
            // A by-reference string accepts a string variable of any shape (a VBScript
            // variable arrives as a reference to a VARIANT) and, like a by-value string, any
            // value with a text form. The method sees its own copy of the pointer.
            if (value->vt == VT_BSTR) {
                temps.strings[k] = value->bstrVal;
            } else if (value->vt == (VT_BSTR | VT_BYREF)) {
                temps.strings[k] = *value->pbstrVal;
            } else {
                VARIANT converted;
                VariantInit(&converted);
                HRESULT hr = VariantChangeTypeEx(&converted, const_cast<VARIANT*>(value), lcid,
                                                 VARIANT_ALPHABOOL, VT_BSTR);
                if (FAILED(hr)) {
                    if (argErr != nullptr) {
                        *argErr = source[k];
                    }
                    // The answer the type library gives for a by-value string.
                    return hr;
                }
                temps.values.push_back(converted);
                temps.strings[k] = converted.bstrVal;
            }
            VariantInit(&args[k]);
            args[k].vt = VT_BSTR | VT_BYREF;
            args[k].pbstrVal = &temps.strings[k];
        }

        // The type library's Invoke sees every parameter, positionally, in rgvarg order.
        std::vector<VARIANTARG> ordered(declared);
        for (UINT k = 0; k < declared; ++k) {
            ordered[declared - 1 - k] = args[k];
        }
        DISPPARAMS shaped = {ordered.data(), nullptr, declared, 0};
        UINT shapedErr = 0;
        HRESULT hr =
            typeInfo->Invoke(instance, member, flags, &shaped, result, excepInfo, &shapedErr);
        if (FAILED(hr) && result != nullptr) {
            // A failed call has no result, whatever the type library's Invoke left there.
            VariantClear(result);
        }
        if (argErr != nullptr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) &&
            shapedErr < declared) {
            *argErr = source[declared - 1 - shapedErr];
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace plenq::com
