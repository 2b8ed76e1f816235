// The class funct of plenq_zorvik.dll: thin entry points binding the dual interface to the
// portable core. The core keeps its per-thread state itself.
#include <new>
#include <optional>

#include <plenq/barcode.h>
#include <plenq/settings.h>

#include "common/run_time_error.h"
#include "component/com_frame.h"
#include "converter/convert_rtf.h"
#include "main_library/default_text.h"
#include "plaintext/rich_edit_control.h"
#include "plenq_zorvik_h.h"

namespace plenq::com {

const ServerIdentity& ThisServer() {
    static const ServerIdentity identity = {
        L"plenq_zorvik.funct", L"_funct", L"1.0", CLSID_funct, IID__funct, LIBID_plenq_zorvik, 1, 0,
    };
    return identity;
}

namespace {

NullableText Nullable(BSTR text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return View(text);
}

class Funct final : public DispatchObject<_funct> {
  public:
    STDMETHODIMP RTF_TO_HTML(BSTR strRTF, BSTR* strOptions, BSTR* result) override {
        CallScope scope(this);
        return Call(result, [&] {
            // Early-bound callers may pass no options at all.
            std::u16string_view options = strOptions != nullptr ? View(*strOptions) : u"";
            return ConvertRTF(View(strRTF), options);
        });
    }

    STDMETHODIMP RTF_TO_TXT(BSTR strRTF, BSTR* result) override {
        CallScope scope(this);
        const HRESULT hr = Call(result, [&] { return detail::RichEditPlainText(View(strRTF)); });
        // Called from a thread that holds no object (the object belongs to another thread):
        // nothing would free this thread's control later, so it goes now.
        if (!ThreadHoldsObjects()) {
            detail::ReleaseRichEditControl();
        }
        return hr;
    }

    STDMETHODIMP code128(BSTR* chaine, BSTR* result) override {
        CallScope scope(this);
        if (chaine == nullptr) {
            return E_POINTER;
        }
        return Call(result, [&] { return EncodeCode128(View(*chaine)); });
    }

    STDMETHODIMP SchreibeINI(BSTR strFile, BSTR strKey, BSTR strSetting, BSTR strValue,
                             VARIANT* result) override {
        CallScope scope(this);
        if (result == nullptr) {
            return E_POINTER;
        }
        VariantInit(result);
        return Guarded([&] {
            WriteIniSetting(Nullable(strFile), Nullable(strKey), Nullable(strSetting),
                            Nullable(strValue));
            return S_OK;
        });
    }

    STDMETHODIMP LeseINI(BSTR strFile, BSTR strKey, BSTR strSetting, VARIANT strDefault,
                         VARIANT* result) override {
        CallScope scope(this);
        if (result == nullptr) {
            return E_POINTER;
        }
        VariantInit(result);
        return Guarded([&] {
            std::u16string fallback = DefaultText(strDefault);
            BSTR text = MakeBstr(ReadIniSetting(Nullable(strFile), Nullable(strKey),
                                                Nullable(strSetting), fallback));
            result->vt = VT_BSTR;
            result->bstrVal = text;
            return S_OK;
        });
    }

  private:
    // Runs a method whose result is a string: a null BSTR unless it succeeds.
    template <class Body>
    static HRESULT Call(BSTR* result, Body&& body) {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        return Guarded([&] {
            *result = MakeBstr(body());
            return S_OK;
        });
    }
};

}  // namespace

HRESULT CreateServerObject(REFIID riid, void** ppv) {
    return CreateObjectOf<Funct>(riid, ppv);
}

void ReleaseThreadState() noexcept {
    detail::ReleaseRichEditControl();
}

void ReleaseProcessState() noexcept {
    detail::ReleaseRichEditProcessState();
}

}  // namespace plenq::com
