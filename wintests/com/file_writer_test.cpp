// zorvikRes.FileSysObj.BINARY_TO_FILE on real files: byte images of every accepted shape, the
// refused contents, bad paths, and a target that must keep its content when the call fails.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "check.h"
#include "servers.h"
#include "zorvikRes_h.h"

namespace wintest {
namespace {

using Bytes = std::vector<unsigned char>;

// Calls BINARY_TO_FILE with many contents and targets, then looks at the disk to see what it did.
// RunFileWriterTests creates the object, walks a table through RunCase, and adds separate checks
// for a hidden file, a file held open and a late-bound call. RunCase prepares a folder of its own
// for the case, makes the call, and compares the result, the file's bytes and the folder's
// entries. The table points into one Contents object, which must outlive the loop. The file
// helpers use the Win32 API directly, so the checks do not depend on the object under test.
bool ReadFileBytes(const std::wstring& path, Bytes* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes->clear();
    unsigned char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    CloseHandle(file);
    return true;
}

void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    // CREATE_ALWAYS cannot overwrite a file that is read-only or hidden, as one left by an
    // interrupted run may be, so the attributes are cleared first. For a file that does not exist
    // yet this call merely fails.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Names in `folder` other than "." and "..".
std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    // Two digits, a space and the NUL fill the four characters exactly.
    char pair[4];
    for (unsigned char b : bytes) {
        wsprintfA(pair, "%02X ", b);
        text += pair;
    }
    return text.empty() ? "(empty)" : text;
}

// The caller owns the array: those stored in a Variant are destroyed by its VariantClear, the
// by-reference one by the destructor of Contents.
SAFEARRAY* ByteArray(const Bytes& bytes, LONG lowerBound) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, lowerBound, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    if (array != nullptr && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        // An empty vector may have a null data(), which memcpy must not receive even for zero
        // bytes.
        if (!bytes.empty()) {
            memcpy(data, bytes.data(), bytes.size());
        }
        SafeArrayUnaccessData(array);
    }
    return array;
}

// The content variants of the table; owned here so that by-reference cases can point at them.
struct Contents {
    // `nothing` is assigned nowhere and stays VT_EMPTY, as VariantInit leaves it; it serves the
    // "Empty" case, apart from `null`, which is VT_NULL.
    Variant bytes0, bytes1, grid, empty, text, null, nothing, number, longs, none;
    Variant unsized;
    SAFEARRAY* byRefArray = nullptr;
    Variant arrayByRef, variantByRef, stringByRef;
    BSTR refText = nullptr;

    Contents() {
        bytes0.vt = VT_ARRAY | VT_UI1;
        bytes0.parray = ByteArray({1, 2, 3}, 0);
        bytes1.vt = VT_ARRAY | VT_UI1;
        bytes1.parray = ByteArray({4, 5, 6, 7}, 1);
        // Two dimensions, 2 x 3, lower bounds 1 and 0: written in storage order.
        SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 1}};
        grid.vt = VT_ARRAY | VT_UI1;
        grid.parray = SafeArrayCreate(VT_UI1, 2, bounds);
        void* data = nullptr;
        if (grid.parray != nullptr && SUCCEEDED(SafeArrayAccessData(grid.parray, &data))) {
            // The raw storage gets 0x10 to 0x15 in order, so the expected image is these six
            // bytes, whatever the dimensions and lower bounds are.
            for (int i = 0; i < 6; ++i) {
                static_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(0x10 + i);
            }
            SafeArrayUnaccessData(grid.parray);
        }
        empty.vt = VT_ARRAY | VT_UI1;
        empty.parray = ByteArray({}, 0);
        text.vt = VT_BSTR;
        // The expected image is the string's UTF-16LE bytes without a mark or terminator: "AB"
        // gives 41 00 42 00.
        text.bstrVal = SysAllocString(L"AB");
        null.vt = VT_NULL;
        number.vt = VT_I4;
        number.lVal = 258;
        longs.vt = VT_ARRAY | VT_I4;
        longs.parray = SafeArrayCreateVector(VT_I4, 0, 2);
        none.vt = VT_BSTR;
        none.bstrVal = SysAllocString(L"");
        unsized.vt = VT_ARRAY | VT_UI1;
        // The type says array but there is no descriptor. `empty` has one with zero elements and
        // must give an empty file; this must be refused.
        unsized.parray = nullptr;
        byRefArray = ByteArray({9, 8}, 0);
        arrayByRef.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
        arrayByRef.pparray = &byRefArray;
        variantByRef.vt = VT_VARIANT | VT_BYREF;
        // Points into this same object, so a Contents must stay where it was built; the deleted
        // copy of Variant keeps it from being copied.
        variantByRef.pvarVal = &bytes0;
        refText = SysAllocString(L"\u00e9");
        stringByRef.vt = VT_BSTR | VT_BYREF;
        stringByRef.pbstrVal = &refText;
    }
    // The members' own destructors run after this body. The by-reference variants would still
    // point at the array and string freed here, so they are set back to VT_EMPTY before
    // VariantClear gets them.
    ~Contents() {
        SafeArrayDestroy(byRefArray);
        SysFreeString(refText);
        // The by-reference variants own nothing.
        VariantInit(&arrayByRef);
        VariantInit(&variantByRef);
        VariantInit(&stringByRef);
    }
};

enum class Path { kNew, kExisting, kReadOnly, kMissingFolder, kEmpty, kNull, kFolder };

struct FileCase {
    const char* what;
    VARIANT* data;
    Path path;
    bool result;
    Bytes after;  // content afterwards; for a refused call on an existing file: unchanged
    bool exists;  // whether the file exists afterwards
};

// Ten bytes, longer than the images the table writes and sharing no value with them, so a leftover
// tail or a mix of old and new would show.
const Bytes kOld = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};

void RunCase(_FileSysObj* object, const FileCase& c, int index) {
    // A folder for each case lets the entry count below show what this one call left behind,
    // without files of other cases.
    const std::wstring folder = TempDir() + L"\\writer" + std::to_wstring(index);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\out.bin";
    if (c.path == Path::kExisting || c.path == Path::kReadOnly) {
        WriteFileBytes(path, kOld);
    }
    if (c.path == Path::kReadOnly) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    std::wstring target = path;
    if (c.path == Path::kMissingFolder) {
        target = folder + L"\\missing\\out.bin";
    } else if (c.path == Path::kEmpty) {
        target = L"";
    } else if (c.path == Path::kFolder) {
        target = folder;
    }
    Bstr name(target);
    // Null and empty are separate cases: kNull passes no string at all, kEmpty a real BSTR of
    // length 0. `name` keeps ownership either way.
    BSTR passed = c.path == Path::kNull ? nullptr : name.get();
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a result the call does not set
    // fails the check.
    VARIANT_BOOL result = 7;
    const std::string what = std::string("BINARY_TO_FILE, ") + c.what;
    // Refused contents and bad paths expect S_OK too; the refusal is told by the Boolean result
    // alone.
    CheckHr(object->BINARY_TO_FILE(&passed, c.data, &result), S_OK, what + " succeeds as a call");
    CheckNumber(result, c.result ? VARIANT_TRUE : VARIANT_FALSE, what + " result");
    Check(passed == (c.path == Path::kNull ? nullptr : name.get()), what + " leaves the path");

    Bytes content;
    // Reads out.bin and not `target`: with a missing folder, an empty or null path or a folder as
    // target, nothing may appear there.
    bool exists = ReadFileBytes(path, &content);
    Check(exists == c.exists, what + (c.exists ? " file exists" : " no file created"));
    if (exists) {
        Check(content == c.after, what + " content " + Hex(content) + ", expected " + Hex(c.after));
    }
    // Nothing but the target may remain in the folder: no temporary file after any outcome.
    std::vector<std::wstring> entries = FolderEntries(folder);
    Check(entries.size() == (exists ? 1u : 0u) && (!exists || entries[0] == L"out.bin"),
          what + " leaves " + std::to_string(entries.size()) + " entries in its folder");
    // Windows does not delete a read-only file, so the attribute is taken off to let the folder be
    // cleared. Without a file the call has no effect.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

void RunFileWriterTests() {
    Ptr<_FileSysObj> object;
    // Every later step needs the object, so a failed creation is counted once and the rest is
    // skipped.
    if (!CheckHr(CoCreateInstance(FileWriterServer().clsid, nullptr, CLSCTX_INPROC_SERVER,
                                  FileWriterServer().iid, object.OutVoid()),
                 S_OK, "CoCreateInstance FileSysObj")) {
        return;
    }
    Contents in;
    const FileCase cases[] = {
        {"bytes, lower bound 0, new file", &in.bytes0, Path::kNew, true, {1, 2, 3}, true},
        {"bytes, lower bound 1", &in.bytes1, Path::kNew, true, {4, 5, 6, 7}, true},
        {"two-dimensional bytes",
         &in.grid,
         Path::kNew,
         true,
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15},
         true},
        {"string", &in.text, Path::kNew, true, {0x41, 0, 0x42, 0}, true},
        {"string by reference", &in.stringByRef, Path::kNew, true, {0xE9, 0}, true},
        {"array by reference", &in.arrayByRef, Path::kNew, true, {9, 8}, true},
        {"variant by reference", &in.variantByRef, Path::kNew, true, {1, 2, 3}, true},
        {"shorter image over a longer file", &in.bytes0, Path::kExisting, true, {1, 2, 3}, true},
        {"empty array over a file", &in.empty, Path::kExisting, true, {}, true},
        {"empty string, new file", &in.none, Path::kNew, true, {}, true},
        {"Null, new file", &in.null, Path::kNew, false, {}, false},
        {"Null over a file", &in.null, Path::kExisting, false, kOld, true},
        {"Empty", &in.nothing, Path::kExisting, false, kOld, true},
        {"a number", &in.number, Path::kExisting, false, kOld, true},
        {"an array of longs", &in.longs, Path::kExisting, false, kOld, true},
        {"an array never sized", &in.unsized, Path::kNew, false, {}, false},
        {"missing folder", &in.bytes0, Path::kMissingFolder, false, {}, false},
        {"empty path", &in.bytes0, Path::kEmpty, false, {}, false},
        {"null path", &in.bytes0, Path::kNull, false, {}, false},
        {"a folder as target", &in.bytes0, Path::kFolder, false, {}, false},
        // Windows refuses to replace a read-only file, and so does the writer everywhere.
        {"read-only target", &in.bytes0, Path::kReadOnly, false, kOld, true},
    };
    int index = 0;
    for (const FileCase& c : cases) {
        RunCase(object.get(), c, index++);
    }

    // A replaced file keeps its hidden attribute; a file held open without delete sharing
    // cannot be replaced (Windows refuses; Wine may allow it), and then keeps its content.
    {
        const std::wstring folder = TempDir() + L"\\writer-attributes";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\hidden.bin";
        WriteFileBytes(path, kOld);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
        Bstr name(path);
        BSTR passed = name.get();
        VARIANT_BOOL result = VARIANT_FALSE;
        object->BINARY_TO_FILE(&passed, &in.bytes0, &result);
        Bytes content;
        Check(
            result == VARIANT_TRUE && ReadFileBytes(path, &content) && content == Bytes({1, 2, 3}),
            "BINARY_TO_FILE replaces a hidden file");
        DWORD attributes = GetFileAttributesW(path.c_str());
        Check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
              "the replaced file is still hidden");
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);

        const std::wstring locked = folder + L"\\locked.bin";
        WriteFileBytes(locked, kOld);
        // The holder shares reading only, so replacing the file conflicts with it. It must be open
        // during the call and is closed before the content is checked.
        HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        Bstr lockedName(locked);
        passed = lockedName.get();
        result = 7;
        object->BINARY_TO_FILE(&passed, &in.bytes0, &result);
        if (holder != INVALID_HANDLE_VALUE) {
            CloseHandle(holder);
        }
        Check(result == VARIANT_TRUE || result == VARIANT_FALSE, "locked target: a Boolean result");
        // The content has to agree with the result: True goes with 1, 2, 3 and False with the ten
        // old bytes.
        Check(ReadFileBytes(locked, &content) &&
                  content == (result == VARIANT_TRUE ? Bytes({1, 2, 3}) : kOld),
              "locked target: the old or the new content, never a mix (" + Hex(content) + ")");
        // The two entries are hidden.bin and locked.bin.
        Check(FolderEntries(folder).size() == 2, "no temporary file left beside the targets");
    }

    // A script's call: both arguments are variables, passed as references to VARIANTs.
    Ptr<IDispatch> late;
    if (CheckHr(object->QueryInterface(IID_IDispatch, late.OutVoid()), S_OK, "IDispatch")) {
        const std::wstring path = TempDir() + L"\\late.bin";
        Variant name, data;
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(path.c_str());
        data.vt = VT_BSTR;
        data.bstrVal = SysAllocString(L"AB");
        VARIANTARG args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        // IDispatch takes arguments last to first: args[1] is the path and args[0] the data. Both
        // only refer to `name` and `data`, which own the strings and live past the call, so args
        // is not cleared.
        args[1].vt = args[0].vt = VT_VARIANT | VT_BYREF;
        args[1].pvarVal = &name;
        args[0].pvarVal = &data;
        DISPPARAMS params = {args, nullptr, 2, 0};
        Variant result;
        UINT argErr = 0;
        CheckHr(late->Invoke(0x60030000, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                             &result, nullptr, &argErr),
                S_OK, "Invoke BINARY_TO_FILE with variables");
        Check(result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE,
              "Invoke BINARY_TO_FILE gives True");
        Bytes content;
        Check(ReadFileBytes(path, &content) && content == Bytes({0x41, 0, 0x42, 0}),
              "Invoke BINARY_TO_FILE wrote the string");
    }
}

}  // namespace wintest
