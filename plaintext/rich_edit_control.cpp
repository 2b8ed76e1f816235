// One hidden rich-edit control per thread. The control is itself a message-only window
// (parent HWND_MESSAGE): it needs no desktop, and Wine refuses children of such windows.
#include "plaintext/rich_edit_control.h"

#include <richedit.h>
#include <windows.h>

#include <string>

#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "plaintext/rtf_input.h"

namespace plenq::detail {
namespace {

constexpr size_t kLargeDocument = 8192;  // characters

// The thread's control in a Win32 TLS slot: plain data per thread, the same in a DLL.
DWORD ControlSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

HWND ThreadControl() {
    const DWORD slot = ControlSlot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<HWND>(TlsGetValue(slot));
}

// The module stays loaded for the process; a new control after a large document loads nothing.
bool LoadModule(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr || LoadLibraryW(name) != nullptr;
}

HWND CreateControl() {
    const DWORD style = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    if (LoadModule(L"msftedit.dll")) {
        HWND edit = CreateWindowExW(0, L"RICHEDIT50W", L"", style, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        if (edit != nullptr) {
            return edit;
        }
    }
    if (LoadModule(L"riched20.dll")) {
        return CreateWindowExW(0, L"RichEdit20W", L"", style, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    return nullptr;
}

HWND ThreadEdit() {
    HWND edit = ThreadControl();
    if (edit != nullptr && IsWindow(edit)) {
        return edit;
    }
    const DWORD slot = ControlSlot();
    edit = slot == TLS_OUT_OF_INDEXES ? nullptr : CreateControl();
    if (edit == nullptr) {
        RaiseError(kInvalidProcedureCall);
    }
    TlsSetValue(slot, edit);
    // The default limit (32,767 characters) would cut long documents.
    SendMessageW(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // Nothing is ever undone: without an undo history, replacing a large document stays cheap.
    SendMessageW(edit, EM_SETUNDOLIMIT, 0, 0);
    return edit;
}

struct StreamSource {
    const std::string* bytes;
    size_t position;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    const size_t left = source->bytes->size() - source->position;
    const size_t n = left < static_cast<size_t>(wanted) ? left : static_cast<size_t>(wanted);
    source->bytes->copy(reinterpret_cast<char*>(buffer), n, source->position);
    source->position += n;
    *given = static_cast<LONG>(n);
    return 0;
}

void LoadRtf(HWND edit, std::u16string_view document) {
    const std::string bytes = RtfSourceBytes(document);
    StreamSource source{&bytes, 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadStream;
    SendMessageW(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
}

void LoadPlainText(HWND edit, std::u16string_view document) {
    // The control keeps no NUL characters; dropping them keeps the text after one.
    std::wstring text;
    text.reserve(document.size());
    for (const char16_t c : document) {
        if (c != u'\0') {
            text.push_back(static_cast<wchar_t>(c));
        }
    }
    SETTEXTEX how{ST_DEFAULT, 1200};
    SendMessageW(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(text.c_str()));
}

std::u16string ReadText(HWND edit) {
    GETTEXTLENGTHEX length_query{GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
    const LRESULT length =
        SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length_query), 0);
    if (length <= 0) {
        return {};
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    GETTEXTEX query{};
    query.cb = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    query.flags = GT_USECRLF;
    query.codepage = 1200;
    const LRESULT copied = SendMessageW(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query),
                                        reinterpret_cast<LPARAM>(buffer.data()));
    size_t n = copied < 0 ? 0 : static_cast<size_t>(copied);
    if (n >= buffer.size()) {
        n = buffer.size() - 1;
    }
    return std::u16string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::u16string ReadRichEditText(std::u16string_view document) {
    HWND edit = ThreadEdit();
    if (LooksLikeRtf(document)) {
        LoadRtf(edit, document);
    } else {
        LoadPlainText(edit, document);
    }
    std::u16string text = ReadText(edit);
    // Replacing a large document takes some controls (Wine's) minutes; a fresh control for
    // the next call costs a few milliseconds.
    if (text.size() > kLargeDocument) {
        TlsSetValue(ControlSlot(), nullptr);
        DestroyWindow(edit);
    }
    return text;
}

std::u16string RichEditPlainText(std::u16string_view document) {
    const std::u16string text = ReadRichEditText(document);
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

}  // namespace plenq::detail
