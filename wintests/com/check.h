// Minimal checks for the COM client tests: every failure prints what was compared.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wintest {

// Counts and prints the checks of the COM client tests and owns the COM resources they use. The
// more specific checks build a text of the got and expected values and go through Check, which
// updates the counters and returns its verdict so that a caller can stop early; Summary turns the
// counters into the exit status. Ptr, Bstr and Variant free what they hold at the end of their
// scope and cannot be copied, since two owners would free it twice.
inline int g_passed = 0;
inline int g_failed = 0;

inline std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char code[12];
            std::snprintf(code, sizeof(code), "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

inline bool Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL %s\n", what.c_str());
    }
    return ok;
}

inline bool CheckHr(HRESULT got, HRESULT expected, const std::string& what) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), ": hr 0x%08lX, expected 0x%08lX",
                  static_cast<unsigned long>(got), static_cast<unsigned long>(expected));
    return Check(got == expected, what + detail);
}

inline bool CheckText(const std::wstring& got, const std::wstring& expected,
                      const std::string& what) {
    return Check(got == expected,
                 what + ": got \"" + Narrow(got) + "\", expected \"" + Narrow(expected) + "\"");
}

inline bool CheckNumber(long long got, long long expected, const std::string& what) {
    return Check(got == expected,
                 what + ": got " + std::to_string(got) + ", expected " + std::to_string(expected));
}

inline int Summary() {
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

// Owns a COM interface pointer.
template <class T>
class Ptr {
  public:
    Ptr() = default;
    // Takes over the caller's reference: no AddRef here, one Release in reset.
    explicit Ptr(T* raw) : raw_(raw) {}
    ~Ptr() { reset(); }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    void reset() {
        if (raw_ != nullptr) {
            raw_->Release();
            raw_ = nullptr;
        }
    }
    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    T** Out() {
        // The old pointer is released first, because the callee overwrites the slot and the
        // reference would be lost.
        reset();
        return &raw_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    explicit operator bool() const { return raw_ != nullptr; }

  private:
    T* raw_ = nullptr;
};

// Owns a BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text)
        : raw_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(raw_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return raw_; }
    BSTR* Out() {
        SysFreeString(raw_);
        raw_ = nullptr;
        return &raw_;
    }
    bool IsNull() const { return raw_ == nullptr; }
    // SysStringLen keeps text after an embedded NUL. A null BSTR reads as empty here; IsNull tells
    // the two apart.
    std::wstring Text() const { return raw_ ? std::wstring(raw_, SysStringLen(raw_)) : L""; }

  private:
    BSTR raw_ = nullptr;
};

// Owns a VARIANT.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Arguments for IDispatch::Invoke: a string by value, and a reference to a VARIANT.
inline VARIANTARG StringArg(BSTR text) {
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    // Borrowed, not copied: the caller keeps ownership, so the BSTR must outlive the argument, and
    // the argument must not be cleared.
    arg.bstrVal = text;
    return arg;
}

inline VARIANTARG VariantRefArg(VARIANT* target) {
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_VARIANT | VT_BYREF;
    arg.pvarVal = target;
    return arg;
}

// A folder named by the harness's environment, without a trailing backslash; the program
// stops when it is missing.
inline std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768] = {};
    // On success the length leaves out the NUL; a buffer too small gives the needed size instead,
    // which the second test catches.
    const DWORD length = GetEnvironmentVariableW(name, value, ARRAYSIZE(value));
    if (length == 0 || length >= ARRAYSIZE(value)) {
        std::printf("environment variable %ls is not set\n", name);
        std::exit(2);
    }
    std::wstring text(value, length);
    if (!text.empty() && text.back() == L'\\') {
        text.pop_back();
    }
    return text;
}

}  // namespace wintest
