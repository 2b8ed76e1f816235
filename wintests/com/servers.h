// What the client tests know about the two servers, and the shared test environment.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

struct ParamFacts {
    const wchar_t* name;
    VARTYPE type;  // VT_BSTR, VT_VARIANT or VT_BOOL
    bool byRef;
    USHORT flags;  // PARAMFLAG_*
};

struct MethodFacts {
    const wchar_t* name;
    DISPID id;
    std::vector<ParamFacts> params;  // the [out, retval] one last
};

struct ServerFacts {
    const wchar_t* dll;  // relative to the build folder
    const wchar_t* progId;
    const wchar_t* libName;
    GUID libid;
    WORD libMajor;
    WORD libMinor;
    const wchar_t* className;
    CLSID clsid;
    const wchar_t* interfaceName;
    IID iid;
    WORD fileVersion[4];
    std::vector<MethodFacts> methods;
};

const ServerFacts& FunctServer();
const ServerFacts& FileWriterServer();

// Windows path of the build folder and of the scratch folder (environment of the harness).
std::wstring BuildDir();
std::wstring TempDir();
std::wstring DllPath(const ServerFacts& server);

void RunTypeLibraryTests();
void RunServerTests();
void RunFunctTests();
void RunThreadTests();
void RunFileWriterTests();

}  // namespace wintest
