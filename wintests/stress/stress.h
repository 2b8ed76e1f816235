// What the malformed-call, soak and thread-churn programs share: the servers as a host
// creates them, late-bound calls, the calls whose results are known, and the process's heap,
// handle and control counts.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>
#include <vector>

#include "com/check.h"
#include "plenq_zorvik_h.h"
#include "zorvikRes_h.h"

namespace stress {

using wintest::Bstr;
using wintest::Ptr;
using wintest::Variant;

// Windows paths from the harness's environment (the program stops when one is missing).
std::wstring BuildDir();
std::wstring TempDir();

// Both servers through CoCreateInstance, as a host creates them by ProgID.
HRESULT CreateFunct(_funct** object);
HRESULT CreateFileSysObj(_FileSysObj** object);

// IDispatch::Invoke of a method with `args` in parameter order (first parameter first).
HRESULT InvokeMethod(IDispatch* object, DISPID member, std::vector<VARIANTARG> args,
                     VARIANT* result, EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr);

using wintest::StringArg;
using wintest::VariantRefArg;

// The text of a string result, or a marker that says what else it was.
std::wstring TextOf(const VARIANT& value);
std::wstring TextOf(BSTR text);

// The methods of both servers.
enum class Method { kRtfToHtml, kRtfToTxt, kCode128, kSchreibeIni, kLeseIni, kBinaryToFile };

// Calls `method` with arguments whose result is known, early and late bound, and checks the
// results; `after` names what ran before, for the failure message.
void CheckNormalCall(_funct* funct, _FileSysObj* writer, Method method, const std::string& after);

// The process as a host would watch it: bytes and blocks in use in all heaps, open handles,
// and the hidden rich-edit controls alive.
struct ProcessUsage {
    long long heapBytes = 0;
    long long heapBlocks = 0;
    long long handles = 0;
    long long controls = 0;
};
ProcessUsage SampleUsage();
std::string Describe(const ProcessUsage& usage);

}  // namespace stress
