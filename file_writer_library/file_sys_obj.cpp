// The class FileSysObj of zorvikRes.dll. BINARY_TO_FILE never fails towards its caller: any
// problem shows as the result False, and the target then holds what it held before.
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "common/replace_file.h"
#include "component/com_frame.h"
#include "file_writer_library/byte_image.h"
#include "zorvikRes_h.h"

namespace plenq::com {

const ServerIdentity& ThisServer() {
    static const ServerIdentity identity = {
        L"zorvikRes.FileSysObj", L"_FileSysObj",  L"1.0", CLSID_FileSysObj,
        IID__FileSysObj,         LIBID_zorvikRes, 5,      0,
    };
    return identity;
}

namespace {

// Attributes a replaced file keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Writes the bytes to a new file in the target's folder and moves it over the target in one
// step, so that the target holds either its old content or exactly the new bytes.
bool ReplaceFileContent(const wchar_t* target, const unsigned char* data, size_t size) {
    std::wstring full(32768, L'\0');
    wchar_t* name = nullptr;
    DWORD length = GetFullPathNameW(target, static_cast<DWORD>(full.size()), full.data(), &name);
    if (length == 0 || length >= full.size() || name == nullptr || *name == L'\0') {
        return false;
    }
    full.resize(length);
    files::ReplaceOptions options;
    // Windows refuses to replace a read-only file; say so the same way on every system.
    options.refuseReadOnly = true;
    options.keptAttributes = kKeptAttributes;
    options.systemPrefix = L"zrv";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return files::WriteReplacing(std::filesystem::path(full), bytes, options) ==
           files::ReplaceResult::kReplaced;
}

// The member id of BINARY_TO_FILE and the position of binData among its parameters.
constexpr DISPID kBinaryToFile = 0x60030000;
constexpr DISPID kBinData = 1;

class FileSysObjImpl final : public DispatchObject<_FileSysObj> {
  public:
    // A late-bound binData that is a byte array without data goes on as Null: Invoke would
    // otherwise hand the method a copy with zeroed data, and the call would write those bytes
    // where an early-bound call writes nothing. Every other argument goes on as it came.
    STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
        UINT ignored = 0;
        if (member != kBinaryToFile || params == nullptr ||
            FAILED(CheckDispatchArguments(params, &ignored))) {
            return DispatchObject::Invoke(member, riid, lcid, flags, params, result, excepInfo,
                                          argErr);
        }
        // Named arguments come first in rgvarg, the positional ones after them, last first.
        UINT at = params->cArgs;
        for (UINT i = 0; i < params->cNamedArgs; ++i) {
            if (params->rgdispidNamedArgs[i] == kBinData) {
                at = i;
            }
        }
        const UINT positional = params->cArgs - params->cNamedArgs;
        if (at == params->cArgs && positional > static_cast<UINT>(kBinData)) {
            at = params->cArgs - 1 - kBinData;
        }
        if (at == params->cArgs || !ByteImage::HoldsArrayWithoutData(&params->rgvarg[at])) {
            return DispatchObject::Invoke(member, riid, lcid, flags, params, result, excepInfo,
                                          argErr);
        }
        try {
            std::vector<VARIANTARG> args(params->rgvarg, params->rgvarg + params->cArgs);
            VariantInit(&args[at]);
            args[at].vt = VT_NULL;
            DISPPARAMS shaped = *params;
            shaped.rgvarg = args.data();
            return DispatchObject::Invoke(member, riid, lcid, flags, &shaped, result, excepInfo,
                                          argErr);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP BINARY_TO_FILE(BSTR* strOutPutFile, VARIANT* binData,
                                VARIANT_BOOL* result) override {
        CallScope scope(this);
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = VARIANT_FALSE;
        try {
            if (strOutPutFile == nullptr || *strOutPutFile == nullptr ||
                SysStringLen(*strOutPutFile) == 0 || binData == nullptr) {
                return S_OK;
            }
            // A BSTR may hold NUL characters; such a name is no file name.
            std::wstring path(*strOutPutFile, SysStringLen(*strOutPutFile));
            if (path.find(L'\0') != std::wstring::npos) {
                return S_OK;
            }
            ByteImage image(binData);
            if (image.Valid() && ReplaceFileContent(path.c_str(), image.data(), image.size())) {
                *result = VARIANT_TRUE;
            }
        } catch (...) {
            *result = VARIANT_FALSE;
        }
        return S_OK;
    }
};

}  // namespace

HRESULT CreateServerObject(REFIID riid, void** ppv) {
    return CreateObjectOf<FileSysObjImpl>(riid, ppv);
}

// FileSysObj keeps nothing between calls.
void ReleaseThreadState() noexcept {}
void ReleaseProcessState() noexcept {}

}  // namespace plenq::com
