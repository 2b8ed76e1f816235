// One hidden rich-edit control per thread. The control is itself a message-only window
// (parent HWND_MESSAGE): it needs no desktop, and Wine refuses children of such windows.
//
// What keeps a host alive and its memory flat:
// - A document is loaded only when the memory the control will need for it is there; loads
//   of large documents queue for memory in the order they come, and one that cannot fit even
//   alone ends with error 7 before the control sees it.
// - Every call into the control runs guarded: a control that faults (Wine's does on a few
//   tables) ends the call with an error and is dropped; the thread's next call gets a new one.
// - After each call the control holds no document: a small one is emptied, a large one
//   destroyed, since emptying takes the control longer than a new control the larger the text
//   was (under Wine, 2 ms against 3 ms at 8 KB, 1.1 s against 9 ms at 256 KB). A control that
//   has held kDocumentsPerControl documents is destroyed too, with what it kept of them.
// - The undo history stays at the control's default and is emptied after each call: with the
//   limit set to 0, Wine's control kept 2 KB per call that it never freed.
// - The process keeps one control that holds no document, created before any other under a
//   lock on a thread of its own: Wine's controls crash or hang when threads create theirs
//   while the process has none.
// - Under Wine an RTF document gets a mark of its own as its last character, so that the
//   control never drops a last paragraph mark itself: each time Wine's control does, it loses
//   280 bytes (272 in 32-bit) that not even destroying the control gives back, and word
//   processors end every document with a paragraph mark. The mark, and the paragraph mark
//   before it, are cut from the text (see MarkedDocument).
// - The thread's control is destroyed when the thread stops using it (ReleaseRichEditControl).
//   Not as the thread ends: under Wine, destroying a window while the thread ends (in
//   DLL_THREAD_DETACH or a fiber-local callback) deadlocks with threads creating theirs.
#include "plaintext/rich_edit_control.h"

#include <richedit.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "common/run_time_error.h"
#include "plaintext/control_load.h"
#include "plaintext/guarded_call.h"
#include "plaintext/rtf_input.h"

namespace plenq::detail {
namespace {

// Text up to this length is emptied from the control after a call; the control that held a
// longer one is destroyed instead.
constexpr size_t kLargeDocument = 8192;  // characters
// A control is destroyed after holding this many documents: Wine's keeps 0.8 to 2.3 KB of
// every table it held (per row, given back only with the control), so that a thread
// converting small tables all day grew without bound. A new control costs about 2 ms, 1% to
// 2% of the time of this many small documents.
constexpr uintptr_t kDocumentsPerControl = 1000;
// Memory kept free for the host (and Wine's own needs) when a document is admitted, and the
// estimate below which loads are not counted: the reserve covers 32 of them at once.
constexpr uint64_t kReserve = uint64_t{256} << 20;
constexpr uint64_t kSmallLoad = uint64_t{8} << 20;
// While the control reads a document, memory is looked at again every so many bytes; below
// half the reserve the stream stops.
constexpr size_t kStreamCheck = size_t{1} << 20;

// Memory this process can still allocate: the free address space of a 32-bit process, or
// the commit (and physical memory) the system has left for a 64-bit one.
uint64_t AvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) {
        return 0;
    }
    uint64_t available = status.ullAvailVirtual;
    if (sizeof(void*) == 8) {
        available = status.ullAvailPageFile < available ? status.ullAvailPageFile : available;
    }
    return available;
}

// ---- the thread's control ----

INIT_ONCE g_slotSetup = INIT_ONCE_STATIC_INIT;
std::atomic<DWORD> g_slot{TLS_OUT_OF_INDEXES};
// The number of documents the thread's control has held.
std::atomic<DWORD> g_heldSlot{TLS_OUT_OF_INDEXES};

BOOL CALLBACK AllocateSlot(INIT_ONCE*, void*, void**) {
    const DWORD held = TlsAlloc();
    const DWORD control = TlsAlloc();
    if (held == TLS_OUT_OF_INDEXES || control == TLS_OUT_OF_INDEXES) {
        TlsFree(held);
        TlsFree(control);
        return TRUE;
    }
    g_heldSlot.store(held);
    g_slot.store(control);
    return TRUE;
}

// The thread's control in a Win32 TLS slot: plain data per thread, the same in a DLL.
DWORD ControlSlot() {
    InitOnceExecuteOnce(&g_slotSetup, AllocateSlot, nullptr, nullptr);
    return g_slot.load();
}

// The modules stay loaded for the process; a new control after a large document loads nothing.
bool LoadModule(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr || LoadLibraryW(name) != nullptr;
}

HWND CreateControl() {
    const DWORD style = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    HWND edit = nullptr;
    if (LoadModule(L"msftedit.dll")) {
        edit = CreateWindowExW(0, L"RICHEDIT50W", L"", style, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    if (edit == nullptr && LoadModule(L"riched20.dll")) {
        edit = CreateWindowExW(0, L"RichEdit20W", L"", style, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    if (edit != nullptr) {
        // The default limit (32,767 characters) would cut long documents.
        SendMessageW(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    }
    return edit;
}

// The control the process keeps while it uses controls at all. Wine's controls share state
// that goes with the last of them and comes back with the next one; threads that create and
// destroy theirs meanwhile crash or hang in it. This one is made first, while the other
// threads wait, on a thread of its own that lives as long as the process: the thread of a
// host's request may end at any time, and its windows with it. It holds no document. The
// thread runs code of this module, so the module stays loaded from then on.
SRWLOCK g_keeperLock = SRWLOCK_INIT;
std::atomic<bool> g_keeperReady{false};

struct KeeperStart {
    HANDLE created;
    HWND edit;
};

DWORD WINAPI KeeperThread(void* parameter) {
    auto* start = static_cast<KeeperStart*>(parameter);
    start->edit = CreateControl();
    const bool made = start->edit != nullptr;
    SetEvent(start->created);
    if (!made) {
        return 0;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

bool StartKeeper() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&KeeperThread)),
                            &self)) {
        return false;
    }
    KeeperStart start{CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
    if (start.created == nullptr) {
        return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, KeeperThread, &start, 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(start.created, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(start.created);
    return start.edit != nullptr;
}

HWND CreateThreadControl() {
    if (!g_keeperReady.load(std::memory_order_acquire)) {
        AcquireSRWLockExclusive(&g_keeperLock);
        if (!g_keeperReady.load(std::memory_order_relaxed) && StartKeeper()) {
            g_keeperReady.store(true, std::memory_order_release);
        }
        ReleaseSRWLockExclusive(&g_keeperLock);
        if (!g_keeperReady.load(std::memory_order_acquire)) {
            return nullptr;
        }
    }
    return CreateControl();
}

HWND ThreadEdit() {
    const DWORD slot = ControlSlot();
    if (slot == TLS_OUT_OF_INDEXES) {
        RaiseError(kInvalidProcedureCall);
    }
    HWND edit = static_cast<HWND>(TlsGetValue(slot));
    if (edit != nullptr) {
        return edit;
    }
    edit = CreateThreadControl();
    if (edit == nullptr) {
        RaiseError(kInvalidProcedureCall);
    }
    TlsSetValue(slot, edit);
    TlsSetValue(g_heldSlot.load(), nullptr);
    return edit;
}

// Counts one more document held by the thread's control; false once the control has held
// its share and is to go.
bool ControlHoldsAnother() {
    const DWORD slot = g_heldSlot.load();
    const auto held = reinterpret_cast<uintptr_t>(TlsGetValue(slot)) + 1;
    TlsSetValue(slot, reinterpret_cast<void*>(held));
    return held < kDocumentsPerControl;
}

// How a call leaves the thread's control.
enum class Leave { kKeep, kDestroy, kAbandon };

void LeaveControl(HWND edit, Leave how) {
    if (how == Leave::kKeep) {
        return;
    }
    TlsSetValue(ControlSlot(), nullptr);
    // A control that faulted may be in any state: destroying it could fault again, so it is
    // left to the system, which removes it with its thread.
    if (how == Leave::kDestroy) {
        DestroyWindow(edit);
    }
}

// ---- memory for documents ----

// Loads whose estimate reaches kSmallLoad take turns, in the order they come, so that the
// estimates of the loads running at once fit in what the process can allocate.
class LoadAdmission {
  public:
    // Returns the amount to give back with Release; raises error 7 when the load cannot fit
    // even when nothing else is loading.
    uint64_t Admit(uint64_t need) {
        if (need < kSmallLoad) {
            return 0;
        }
        AcquireSRWLockExclusive(&lock_);
        const uint64_t ticket = nextTicket_++;
        bool admitted = false;
        for (;;) {
            if (ticket == serving_) {
                const uint64_t available = AvailableMemory();
                const uint64_t room = available > kReserve ? available - kReserve : 0;
                admitted = need <= room && inFlight_ <= room - need;
                if (admitted || inFlight_ == 0) {
                    break;
                }
            }
            SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        }
        ++serving_;
        if (admitted) {
            inFlight_ += need;
        }
        ReleaseSRWLockExclusive(&lock_);
        WakeAllConditionVariable(&changed_);
        if (!admitted) {
            RaiseError(kOutOfMemory);
        }
        return need;
    }

    void Release(uint64_t admitted) {
        if (admitted == 0) {
            return;
        }
        AcquireSRWLockExclusive(&lock_);
        inFlight_ -= admitted;
        ReleaseSRWLockExclusive(&lock_);
        WakeAllConditionVariable(&changed_);
    }

  private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    uint64_t inFlight_ = 0;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
};

LoadAdmission g_admission;

// Holds an admitted load for the length of a call.
class AdmittedLoad {
  public:
    explicit AdmittedLoad(uint64_t need) : amount_(g_admission.Admit(need)) {}
    ~AdmittedLoad() { g_admission.Release(amount_); }
    AdmittedLoad(const AdmittedLoad&) = delete;
    AdmittedLoad& operator=(const AdmittedLoad&) = delete;

  private:
    uint64_t amount_;
};

// ---- the calls into the control, each run guarded ----

struct StreamSource {
    const std::string* bytes;
    size_t position;
    size_t nextCheck;
    bool outOfMemory;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    *given = 0;
    if (source->position >= source->nextCheck) {
        source->nextCheck = source->position + kStreamCheck;
        if (AvailableMemory() < kReserve / 2) {
            source->outOfMemory = true;
            return 1;
        }
    }
    const size_t left = source->bytes->size() - source->position;
    const size_t n = wanted <= 0 ? 0 : (left < static_cast<size_t>(wanted) ? left : wanted);
    source->bytes->copy(reinterpret_cast<char*>(buffer), n, source->position);
    source->position += n;
    *given = static_cast<LONG>(n);
    return 0;
}

struct LoadCall {
    HWND edit;
    const std::string* rtf;     // RTF bytes, or
    const std::wstring* plain;  // NUL-terminated plain text
    StreamSource source;
    EDITSTREAM stream;
};

void LoadDocument(void* context) {
    auto* call = static_cast<LoadCall*>(context);
    if (call->rtf != nullptr) {
        call->source = StreamSource{call->rtf, 0, 0, false};
        call->stream = EDITSTREAM{};
        call->stream.dwCookie = reinterpret_cast<DWORD_PTR>(&call->source);
        call->stream.pfnCallback = ReadStream;
        SendMessageW(call->edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&call->stream));
    } else {
        SETTEXTEX how{ST_DEFAULT, 1200};
        SendMessageW(call->edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                     reinterpret_cast<LPARAM>(call->plain->c_str()));
    }
}

struct TextCall {
    HWND edit;
    wchar_t* buffer;  // nullptr: only the length is asked for
    size_t capacity;  // in characters, the terminating NUL included
    LRESULT result;
};

void ReadTextCall(void* context) {
    auto* call = static_cast<TextCall*>(context);
    if (call->buffer == nullptr) {
        GETTEXTLENGTHEX query{GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
        call->result =
            SendMessageW(call->edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0);
        return;
    }
    GETTEXTEX query{};
    query.cb = static_cast<DWORD>(call->capacity * sizeof(wchar_t));
    query.flags = GT_USECRLF;
    query.codepage = 1200;
    call->result = SendMessageW(call->edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query),
                                reinterpret_cast<LPARAM>(call->buffer));
}

void EmptyControl(void* context) {
    HWND edit = *static_cast<HWND*>(context);
    SETTEXTEX how{ST_DEFAULT, 1200};
    SendMessageW(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(L""));
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}

bool UnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// Under Wine, controls of different threads take turns: its controls lay text out under one
// lock of the process, so that loads running side by side wait for each other at every step
// (16 threads got a tenth of the calls per second one thread got) and now and then fault in
// it. Elsewhere each thread's control works on its own.
SRWLOCK g_turnLock = SRWLOCK_INIT;

class ControlTurn {
  public:
    ControlTurn() : held_(UnderWine()) {
        if (held_) {
            AcquireSRWLockExclusive(&g_turnLock);
        }
    }
    ~ControlTurn() {
        if (held_) {
            ReleaseSRWLockExclusive(&g_turnLock);
        }
    }
    ControlTurn(const ControlTurn&) = delete;
    ControlTurn& operator=(const ControlTurn&) = delete;

  private:
    bool held_;
};

// Leaves the thread's control as the call ends: destroyed unless the call says otherwise, so
// that an error on the way out leaves no document behind either.
class ControlUse {
  public:
    explicit ControlUse(HWND edit) : edit_(edit) {}
    ~ControlUse() { LeaveControl(edit_, how_); }
    ControlUse(const ControlUse&) = delete;
    ControlUse& operator=(const ControlUse&) = delete;
    HWND Edit() const { return edit_; }
    void Keep() { how_ = Leave::kKeep; }

    // Runs one call into the control. When the control faults it is dropped and the call ends
    // with error 7 if memory ran short (how a failed allocation inside the control shows),
    // else with error 5.
    void Run(void (*body)(void*), void* context) {
        if (CallGuarded(body, context) != 0) {
            how_ = Leave::kAbandon;
            RaiseError(AvailableMemory() < kReserve ? kOutOfMemory : kInvalidProcedureCall);
        }
    }

  private:
    HWND edit_;
    Leave how_ = Leave::kDestroy;
};

// An RTF document with a last character of its own: a private-use character put before the
// brace that closes the document's group (braces counted as a reader counts them, a backslash
// escaping the character after it). The control's text then ends with that character, after
// the paragraph mark the control would have dropped; Cut takes both off. A document whose
// group never closes gets no mark, and a mark that went into a table row left open at the end
// goes with the row, which the control drops. When Cut cannot tell (braces in binary data made
// the count differ from the control's, or the mark follows a row), the document is loaded
// again without it. Every document of the corpus and of the differential tests gave the same
// text as without a mark, in both bitnesses.
class MarkedDocument {
  public:
    static constexpr char16_t kMark = u'\uE000';

    explicit MarkedDocument(std::string& bytes) : bytes_(bytes) {
        size_t depth = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\\') {
                ++i;
            } else if (bytes[i] == '{') {
                ++depth;
            } else if (bytes[i] == '}' && depth > 0 && --depth == 0) {
                const std::string& mark = MarkBytes();
                bytes.insert(i, mark);
                at_ = i;
                size_ = mark.size();
                return;
            }
        }
    }

    bool Marked() const { return size_ != 0; }

    // Takes the mark and a paragraph mark before it off `text` (a text without the mark is
    // left as it is). False when the mark is not last, or when the line break before it
    // follows a tab: that may end a table row, which the control keeps. Then the bytes are
    // the document as it came.
    bool Cut(std::u16string& text) {
        const size_t n = text.size();
        if (text.find(kMark) == std::u16string::npos) {
            return true;
        }
        const bool lineBreak = n >= 3 && text[n - 3] == u'\r' && text[n - 2] == u'\n';
        if (text[n - 1] != kMark || (lineBreak && n >= 4 && text[n - 4] == u'\t')) {
            bytes_.erase(at_, size_);
            size_ = 0;
            return false;
        }
        text.erase(lineBreak ? n - 3 : n - 1);
        return true;
    }

  private:
    static const std::string& MarkBytes() {
        static const std::string bytes = [] {
            EscapedCharacters mark;
            mark.Add(kMark);
            return std::string(mark.view());
        }();
        return bytes;
    }

    std::string& bytes_;
    size_t at_ = 0;
    size_t size_ = 0;
};

std::u16string ReadText(ControlUse& use) {
    TextCall length{use.Edit(), nullptr, 0, 0};
    use.Run(ReadTextCall, &length);
    if (length.result <= 0) {
        return {};
    }
    std::u16string text(static_cast<size_t>(length.result) + 1, u'\0');
    TextCall copy{use.Edit(), reinterpret_cast<wchar_t*>(text.data()), text.size(), 0};
    use.Run(ReadTextCall, &copy);
    const size_t n = copy.result < 0 ? 0 : static_cast<size_t>(copy.result);
    text.resize(n < text.size() ? n : text.size() - 1);
    return text;
}

}  // namespace

std::u16string ReadRichEditText(std::u16string_view document) {
    const bool rtf = LooksLikeRtf(document);
    AdmittedLoad admitted(EstimateControlMemory(document, rtf));

    LoadCall load{};
    std::string bytes;
    std::wstring plain;
    std::optional<MarkedDocument> marked;
    if (rtf) {
        bytes = RtfSourceBytes(document);
        if (UnderWine()) {
            marked.emplace(bytes);
        }
        load.rtf = &bytes;
    } else {
        // The control keeps no NUL characters; dropping them keeps the text after one.
        plain.reserve(document.size());
        for (const char16_t c : document) {
            if (c != u'\0') {
                plain.push_back(static_cast<wchar_t>(c));
            }
        }
        load.plain = &plain;
    }

    const ControlTurn turn;
    ControlUse use(ThreadEdit());
    load.edit = use.Edit();
    use.Run(LoadDocument, &load);
    if (load.source.outOfMemory) {
        RaiseError(kOutOfMemory);
    }
    std::u16string text = ReadText(use);
    if (marked && marked->Marked() && !marked->Cut(text)) {
        use.Run(LoadDocument, &load);
        if (load.source.outOfMemory) {
            RaiseError(kOutOfMemory);
        }
        text = ReadText(use);
    }
    if (text.size() <= kLargeDocument && document.size() <= kLargeDocument &&
        ControlHoldsAnother()) {
        HWND edit = use.Edit();
        use.Run(EmptyControl, &edit);
        use.Keep();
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

namespace {

void DestroyThreadControl() {
    const DWORD slot = g_slot.load();
    HWND edit = slot != TLS_OUT_OF_INDEXES ? static_cast<HWND>(TlsGetValue(slot)) : nullptr;
    if (edit != nullptr) {
        TlsSetValue(slot, nullptr);
        DestroyWindow(edit);
    }
}

}  // namespace

void ReleaseRichEditControl() noexcept {
    const DWORD slot = g_slot.load();
    if (slot != TLS_OUT_OF_INDEXES && TlsGetValue(slot) != nullptr) {
        const ControlTurn turn;
        DestroyThreadControl();
    }
}

void ReleaseRichEditProcessState() noexcept {
    // The module is unloading: no other thread runs its code, and none may be waited for.
    DestroyThreadControl();
    const DWORD slot = g_slot.exchange(TLS_OUT_OF_INDEXES);
    if (slot != TLS_OUT_OF_INDEXES) {
        TlsFree(slot);
        TlsFree(g_heldSlot.exchange(TLS_OUT_OF_INDEXES));
    }
    ReleaseGuardedCalls();
}

}  // namespace plenq::detail
