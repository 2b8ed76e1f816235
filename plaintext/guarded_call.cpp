#include "plaintext/guarded_call.h"

#include <excpt.h>

#include <csignal>
#include <cstdint>

// plenq_guarded_call(body, context) calls body(context) in a frame whose exception handler,
// plenq_guard_handler, takes every exception no inner frame handled: it stores the code in
// the frame, unwinds the frames above (running their unwind handlers) and returns from
// plenq_guarded_call with that code. 0 means body returned normally.
extern "C" DWORD plenq_guarded_call(void (*body)(void*), void* context);

namespace {

// What the abort handler raises, so that an abort inside a guarded call unwinds like a fault.
constexpr DWORD kAbortException = 0xE0504C51;

bool Catches(const EXCEPTION_RECORD* record) {
    return (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) == 0;
}

DWORD CodeOf(const EXCEPTION_RECORD* record) {
    return record->ExceptionCode != 0 ? record->ExceptionCode : 1;
}

}  // namespace

#if defined(__x86_64__)

extern "C" void plenq_guard_resume();
extern "C" EXCEPTION_DISPOSITION plenq_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                     CONTEXT* context,
                                                     DISPATCHER_CONTEXT* dispatch);

// The frame: rbp is the establisher frame; the caller's home slot of rcx at 16(%rbp) holds
// the result.
__asm__(R"(
    .text
    .globl plenq_guarded_call
    .def plenq_guarded_call; .scl 2; .type 32; .endef
    .seh_proc plenq_guarded_call
plenq_guarded_call:
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    .seh_handler plenq_guard_handler, @except
    movq $0, 16(%rbp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    nop
    .globl plenq_guard_resume
plenq_guard_resume:
    movl 16(%rbp), %eax
    movq %rbp, %rsp
    popq %rbp
    retq
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION plenq_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                     CONTEXT* context,
                                                     DISPATCHER_CONTEXT* dispatch) {
    if (!Catches(record)) {
        return ExceptionContinueSearch;
    }
    *reinterpret_cast<DWORD64*>(static_cast<char*>(frame) + 16) = CodeOf(record);
    RtlUnwindEx(frame, reinterpret_cast<void*>(&plenq_guard_resume), record, nullptr, context,
                dispatch->HistoryTable);
    return ExceptionContinueSearch;
}

#elif defined(__i386__)

extern "C" void __cdecl plenq_guard_resume(void* frame);
extern "C" EXCEPTION_DISPOSITION __cdecl plenq_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                             CONTEXT*, void*);

// The registration record on the stack, at the frame address the handler receives:
// previous record, handler, result; then the saved edi, esi, ebx and ebp.
__asm__(R"(
    .text
    .globl _plenq_guarded_call
    .def _plenq_guarded_call; .scl 2; .type 32; .endef
_plenq_guarded_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl $0
    pushl $_plenq_guard_handler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    calll *8(%ebp)
    addl $4, %esp
    jmp 1f
    .globl _plenq_guard_resume
_plenq_guard_resume:
    movl 4(%esp), %esp
1:
    movl (%esp), %eax
    movl %eax, %fs:0
    movl 8(%esp), %eax
    addl $12, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
)");

extern "C" EXCEPTION_DISPOSITION __cdecl plenq_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                             CONTEXT*, void*) {
    if (!Catches(record)) {
        return ExceptionContinueSearch;
    }
    *reinterpret_cast<DWORD*>(static_cast<char*>(frame) + 8) = CodeOf(record);
    // Runs the unwind handlers of the frames above and makes this record the innermost one.
    RtlUnwind(frame, nullptr, record, nullptr);
    plenq_guard_resume(frame);
    return ExceptionContinueSearch;
}

#else
#error "CallGuarded is written for x86-64 and x86"
#endif

namespace plenq::detail {
namespace {

// Wine's rich-edit control ends a failed assertion (its table code has a few) with abort()
// of the UCRT, which would end the process. While a guarded call runs on a thread, that abort
// raises kAbortException instead; elsewhere the handler that was there before runs.
using SignalHandler = void(__cdecl*)(int);
using SignalFunction = SignalHandler(__cdecl*)(int, SignalHandler);

SignalFunction g_signal = nullptr;
SignalHandler g_previousHandler = SIG_DFL;
INIT_ONCE g_abortSetup = INIT_ONCE_STATIC_INIT;
// Per thread: the number of guarded calls running (a Win32 TLS slot: no memory per thread).
DWORD g_depthSlot = TLS_OUT_OF_INDEXES;

bool InsideGuardedCall() {
    return g_depthSlot != TLS_OUT_OF_INDEXES && TlsGetValue(g_depthSlot) != nullptr;
}

void __cdecl OnAbort(int signal) {
    if (InsideGuardedCall()) {
        RaiseException(kAbortException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
    if (g_previousHandler != SIG_DFL && g_previousHandler != SIG_IGN) {
        g_previousHandler(signal);
    }
}

void InstallAbortHandler() {
    if (g_signal != nullptr) {
        // The run time resets a handler to the default when it runs.
        const SignalHandler previous = g_signal(SIGABRT, OnAbort);
        if (previous != OnAbort && previous != SIG_DFL && previous != SIG_ERR) {
            g_previousHandler = previous;
        }
    }
}

BOOL CALLBACK SetUpAbortHandling(INIT_ONCE*, void*, void**) {
    g_depthSlot = TlsAlloc();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (wine && ucrt != nullptr && g_depthSlot != TLS_OUT_OF_INDEXES) {
        g_signal = reinterpret_cast<SignalFunction>(
            reinterpret_cast<void*>(GetProcAddress(ucrt, "signal")));
        InstallAbortHandler();
    }
    return TRUE;
}

}  // namespace

void ReleaseGuardedCalls() noexcept {
    // The handler lives in this module: it must not stay behind when the module goes.
    if (g_signal != nullptr) {
        g_signal(SIGABRT, g_previousHandler);
        g_signal = nullptr;
    }
    if (g_depthSlot != TLS_OUT_OF_INDEXES) {
        TlsFree(g_depthSlot);
        g_depthSlot = TLS_OUT_OF_INDEXES;
    }
}

DWORD CallGuarded(void (*body)(void*), void* context) noexcept {
    InitOnceExecuteOnce(&g_abortSetup, SetUpAbortHandling, nullptr, nullptr);
    const bool tracked = g_depthSlot != TLS_OUT_OF_INDEXES;
    const auto depth = tracked ? reinterpret_cast<uintptr_t>(TlsGetValue(g_depthSlot)) : 0;
    if (tracked) {
        TlsSetValue(g_depthSlot, reinterpret_cast<void*>(depth + 1));
    }
    const DWORD code = plenq_guarded_call(body, context);
    if (tracked) {
        TlsSetValue(g_depthSlot, reinterpret_cast<void*>(depth));
    }
    if (code == kAbortException) {
        InstallAbortHandler();
    }
    return code;
}

}  // namespace plenq::detail
