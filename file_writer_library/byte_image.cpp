/*
 * Gives a pointer and byte count for the content of a VARIANT without copying it. Both public
 * routines first follow the references to the inner value, then multiply the array's bounds to get
 * its element count. The constructor leaves the view invalid on every path it cannot serve and
 * records an array's lock, pointer and size only after the last check; the destructor gives the
 * lock back. A string is neither copied nor locked, so it must outlive the view.
 */
#include "file_writer_library/byte_image.h"

#include <limits>

#include "component/com_frame.h"

namespace plenq::com {
namespace {

// Total number of elements, or false when it does not fit in memory sizes.
bool ElementCount(const SAFEARRAY* array, size_t* count) {
    size_t total = 1;
    for (USHORT d = 0; d < array->cDims; ++d) {
        size_t extent = array->rgsabound[d].cElements;
        // Dividing first catches the overflow before the product wraps: with a 32-bit size_t,
        // 65536 by 65536 compares 65536 with 65535 and is refused. A zero extent skips the
        // division and makes the total 0 for good.
        if (extent != 0 && total > std::numeric_limits<size_t>::max() / extent) {
            return false;
        }
        total *= extent;
    }
    *count = total;
    return true;
}

// The value a chain of VARIANT references leads to, or null.
const VARIANT* Referenced(const VARIANT* value) {
    int depth = 0;
    // The limit ends a chain that loops back on itself. A longer chain comes back still typed as a
    // reference, which both callers turn down.
    while (value != nullptr && value->vt == (VT_VARIANT | VT_BYREF) && depth < kMaxReferenceDepth) {
        value = value->pvarVal;
        ++depth;
    }
    return value;
}

}  // namespace

bool ByteImage::HoldsArrayWithoutData(const VARIANT* value) {
    value = Referenced(value);
    if (value == nullptr || (value->vt & ~VT_BYREF) != (VT_ARRAY | VT_UI1)) {
        return false;
    }
    const SAFEARRAY* array = (value->vt & VT_BYREF) != 0
                                 ? (value->pparray != nullptr ? *value->pparray : nullptr)
                                 : value->parray;
    size_t count = 0;
    return array != nullptr && array->cDims != 0 && array->pvData == nullptr &&
           ElementCount(array, &count) && count > 0;
}

ByteImage::ByteImage(const VARIANT* value) {
    value = Referenced(value);
    if (value == nullptr) {
        return;
    }
    switch (value->vt) {
        case VT_BSTR:
        case VT_BSTR | VT_BYREF: {
            if (value->vt == (VT_BSTR | VT_BYREF) && value->pbstrVal == nullptr) {
                return;
            }
            BSTR text = value->vt == VT_BSTR ? value->bstrVal : *value->pbstrVal;
            // A BSTR holds UTF-16LE already; its byte length also keeps an odd last byte.
            data_ = reinterpret_cast<const unsigned char*>(text);
            // A null BSTR counts as an empty string: valid, with size 0.
            size_ = text != nullptr ? SysStringByteLen(text) : 0;
            valid_ = true;
            return;
        }
        case VT_ARRAY | VT_UI1:
        case VT_ARRAY | VT_UI1 | VT_BYREF: {
            SAFEARRAY* array = (value->vt & VT_BYREF) != 0
                                   ? (value->pparray != nullptr ? *value->pparray : nullptr)
                                   : value->parray;
            // An array never dimensioned has no bytes to write.
            if (array == nullptr || array->cbElements != 1 || array->cDims == 0) {
                return;
            }
            size_t count = 0;
            if (!ElementCount(array, &count)) {
                return;
            }
            void* raw = nullptr;
            if (FAILED(SafeArrayAccessData(array, &raw))) {
                return;
            }
            // The lock is already held here but locked_ is not yet set, so the destructor would
            // not release it. With zero elements, null data is accepted as a valid empty view.
            if (raw == nullptr && count > 0) {
                SafeArrayUnaccessData(array);
                return;
            }
            locked_ = array;
            data_ = static_cast<const unsigned char*>(raw);
            size_ = count;
            valid_ = true;
            return;
        }
        default:
            return;
    }
}

ByteImage::~ByteImage() {
    if (locked_ != nullptr) {
        SafeArrayUnaccessData(locked_);
    }
}

}  // namespace plenq::com
