// The automation error convention: run-time error n becomes HRESULT 0x800A0000 + n with error
// information carrying the description, so scripts see Err.Number n.
#include <new>
#include <stdexcept>
#include <string>

#include "common/run_time_error.h"
#include "component/com_frame.h"

namespace plenq::com {
namespace {

// Turns C++ exceptions into an HRESULT plus the thread's COM error object, and converts between
// BSTR and UTF-16 views. A catch block calls ReportCurrentException, which rethrows to find the
// type, picks the code and text, and hands both to ReportError. MakeBstr signals failure with
// std::bad_alloc, which that path reports as error 7.
constexpr HRESULT kAutomationErrorBase = static_cast<HRESULT>(0x800A0000);
constexpr int kOutOfMemory = 7;

std::wstring Widen(const char* ascii) {
    std::wstring text;
    for (const char* p = ascii; p != nullptr && *p != '\0'; ++p) {
        // Without the unsigned step a byte such as 0xE9 could sign-extend to 0xFFE9 instead of
        // 0x00E9.
        text.push_back(static_cast<unsigned char>(*p));
    }
    return text;
}

HRESULT FromErrorNumber(int number) {
    // Only the low 16 bits of the number survive: 7 gives 0x800A0007.
    return static_cast<HRESULT>(static_cast<unsigned long>(kAutomationErrorBase) |
                                (static_cast<unsigned long>(number) & 0xFFFF));
}

}  // namespace

HRESULT ReportError(HRESULT hr, std::wstring_view description) noexcept {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) {
        // The caller's code is returned even when no error object can be made.
        return hr;
    }
    // The texts are copied by the error object, so these buffers may go.
    std::wstring text;
    try {
        text.assign(description);
    } catch (...) {
    }
    create->SetGUID(ThisServer().iid);
    create->SetSource(const_cast<LPOLESTR>(ThisServer().progId));
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        // SetErrorInfo holds its own reference.
        info->Release();
    }
    create->Release();
    return hr;
}

HRESULT ReportCurrentException() noexcept {
    try {
        // Needs an exception in flight; with none, this ends the process.
        throw;
    } catch (const RunTimeError& error) {
        HRESULT hr = FromErrorNumber(error.number());
        // Widen allocates, and an exception leaving this noexcept function would terminate.
        try {
            return ReportError(hr, Widen(error.description()));
        } catch (...) {
            return ReportError(hr, L"");
        }
    } catch (const std::bad_alloc&) {
        return ReportError(FromErrorNumber(kOutOfMemory), L"Out of memory");
    } catch (const std::exception& error) {
        try {
            return ReportError(E_FAIL, L"Internal error: " + Widen(error.what()));
        } catch (...) {
            return ReportError(E_FAIL, L"Internal error");
        }
    } catch (...) {
        return ReportError(E_FAIL, L"Internal error");
    }
}

std::u16string_view View(BSTR text) noexcept {
    if (text == nullptr) {
        return {};
    }
    // The stored length keeps embedded nulls; the view is valid only while the BSTR lives.
    return {reinterpret_cast<const char16_t*>(text), SysStringLen(text)};
}

BSTR MakeBstr(std::u16string_view text) {
    // Keeps the byte count, at most 0x7FFFFFE0, within 31 bits.
    if (text.size() > 0x3FFFFFF0u) {
        throw std::bad_alloc();
    }
    BSTR result = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                    static_cast<UINT>(text.size()));
    if (result == nullptr) {
        throw std::bad_alloc();
    }
    // The caller owns the string and frees it with SysFreeString.
    return result;
}

}  // namespace plenq::com
