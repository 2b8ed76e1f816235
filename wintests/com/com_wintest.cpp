// Client of both servers as a compiled host sees them: the type library read back, the class
// object and unloading, early and late binding, threads, and BINARY_TO_FILE on real files.
// Needs both DLLs of this bitness registered (scripts/wine-tests.sh does that first).
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstdlib>

#include "check.h"
#include "plenq_zorvik_h.h"
#include "servers.h"
#include "zorvikRes_h.h"

namespace wintest {
namespace {

// The three flag sets for parameters in the tables below: passed in only, passed in and changed by
// the callee, and the return value.
constexpr USHORT kIn = PARAMFLAG_FIN;
constexpr USHORT kInOut = PARAMFLAG_FIN | PARAMFLAG_FOUT;
constexpr USHORT kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

}  // namespace

// The table is built on the first call and shared afterwards. In each parameter row the third
// field is true exactly when the flags contain PARAMFLAG_FOUT, because such a value travels
// through a pointer. The return value is the last row of its function and has no name. Member ids
// rise by one in the order listed, from 0x60030000 to 0x60030004, so an added or moved row must
// keep its id in step with the server's interface.
const ServerFacts& FunctServer() {
    static const ServerFacts facts = {
        L"main_library\\plenq_zorvik.dll",
        L"plenq_zorvik.funct",
        L"plenq_zorvik",
        {0x9CF54526, 0xF301, 0x445A, {0x9A, 0x36, 0x95, 0x9E, 0x15, 0x13, 0x68, 0x49}},
        1,
        0,
        L"funct",
        {0x5059083E, 0x8F80, 0x464B, {0x87, 0x8B, 0x28, 0xA9, 0x18, 0xAE, 0x03, 0xFF}},
        L"_funct",
        {0xFE053606, 0xC1BB, 0x4BF4, {0xAA, 0xFA, 0x03, 0x86, 0x9E, 0x82, 0x25, 0x6C}},
        {1, 0, 0, 17},
        {
            {L"RTF_TO_HTML",
             0x60030000,
             {{L"strRTF", VT_BSTR, false, kIn},
              {L"strOptions", VT_BSTR, true, kInOut | PARAMFLAG_FOPT},
              {nullptr, VT_BSTR, true, kRetval}}},
            {L"RTF_TO_TXT",
             0x60030001,
             {{L"strRTF", VT_BSTR, false, kIn}, {nullptr, VT_BSTR, true, kRetval}}},
            {L"code128",
             0x60030002,
             {{L"chaine", VT_BSTR, true, kInOut}, {nullptr, VT_BSTR, true, kRetval}}},
            {L"SchreibeINI",
             0x60030003,
             {{L"strFile", VT_BSTR, false, kIn},
              {L"strKey", VT_BSTR, false, kIn},
              {L"strSetting", VT_BSTR, false, kIn},
              {L"strValue", VT_BSTR, false, kIn},
              {nullptr, VT_VARIANT, true, kRetval}}},
            {L"LeseINI",
             0x60030004,
             {{L"strFile", VT_BSTR, false, kIn},
              {L"strKey", VT_BSTR, false, kIn},
              {L"strSetting", VT_BSTR, false, kIn},
              {L"strDefault", VT_VARIANT, false, kIn},
              {nullptr, VT_VARIANT, true, kRetval}}},
        },
    };
    return facts;
}

// Same layout as FunctServer, with a single function. Both of its named parameters are passed by
// reference, and its result is a VT_BOOL, where true is -1 and not 1.
const ServerFacts& FileWriterServer() {
    static const ServerFacts facts = {
        L"file_writer_library\\zorvikRes.dll",
        L"zorvikRes.FileSysObj",
        L"zorvikRes",
        {0xB947C06F, 0xAB6D, 0x4CB6, {0xA5, 0xBA, 0x9B, 0x20, 0x9E, 0xD7, 0xA8, 0x45}},
        5,
        0,
        L"FileSysObj",
        {0xC66E508B, 0xF9C8, 0x407F, {0x8F, 0xA6, 0x76, 0xDB, 0x26, 0x20, 0x3E, 0x5A}},
        L"_FileSysObj",
        {0xA093499C, 0xB678, 0x4424, {0x9F, 0xB1, 0x5F, 0xAD, 0xFC, 0x41, 0x14, 0x5C}},
        {1, 0, 0, 3},
        {
            {L"BINARY_TO_FILE",
             0x60030000,
             {{L"strOutPutFile", VT_BSTR, true, kInOut},
              {L"binData", VT_VARIANT, true, kInOut},
              {nullptr, VT_BOOL, true, kRetval}}},
        },
    };
    return facts;
}

// The variable is read once, on the first call. If it isn't set, Environment ends the whole
// program at that point, so a caller never sees an empty folder.
std::wstring BuildDir() {
    static const std::wstring dir = Environment(L"PLENQ_BUILD_DIR");
    return dir;
}

std::wstring TempDir() {
    static const std::wstring dir = Environment(L"PLENQ_TEMP_DIR");
    return dir;
}

// The DLL field is a path relative to the build folder. The separator is added here, which relies
// on Environment having removed a trailing one.
std::wstring DllPath(const ServerFacts& server) {
    return BuildDir() + L"\\" + server.dll;
}

}  // namespace wintest

int main() {
    using namespace wintest;
    // The identities the tests expect are the ones the servers were built from.
    Check(IsEqualGUID(FunctServer().clsid, __uuidof(funct)) &&
              IsEqualGUID(FunctServer().iid, __uuidof(_funct)) &&
              IsEqualGUID(FileWriterServer().clsid, __uuidof(FileSysObj)) &&
              IsEqualGUID(FileWriterServer().iid, __uuidof(_FileSysObj)),
          "the IDL's identities match the expected ones");
    // The unload checks come first, while this process holds no object of either server.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        // Without COM no test can run, so this returns 2, not the 1 that stands for failed checks.
        std::printf("CoInitializeEx failed\n");
        return 2;
    }
    // The groups run one after another on this single-threaded apartment and add to the same
    // counters. A new group that creates server objects belongs after this call, or the unload
    // checks could find a DLL still in use.
    RunServerTests();
    RunTypeLibraryTests();
    RunFunctTests();
    RunThreadTests();
    RunFileWriterTests();
    // Every interface pointer taken on this thread must be released by now, since COM may unload
    // the server DLLs here and a later Release would call into code that is gone.
    CoUninitialize();
    return Summary();
}
