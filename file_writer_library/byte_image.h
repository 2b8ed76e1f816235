// The bytes BINARY_TO_FILE writes for the content of a variant.
#pragma once

#include <oaidl.h>

#include <cstddef>

namespace plenq::com {

// A view of the bytes held by a variant: the elements of a byte array in storage order (any
// lower bound, any number of dimensions) or the UTF-16LE code units of a string. Keeps the
// array locked while it lives. Anything else (Null, Empty, numbers, other arrays) has none.
class ByteImage {
  public:
    // True when `value` (after its chain of references) is a byte array whose descriptor
    // counts elements but holds no data: no bytes to write, and any copy of the variant (as
    // Invoke makes of an argument passed by value) would get zeroed data of its own.
    static bool HoldsArrayWithoutData(const VARIANT* value);

    explicit ByteImage(const VARIANT* value);
    ~ByteImage();
    ByteImage(const ByteImage&) = delete;
    ByteImage& operator=(const ByteImage&) = delete;

    bool Valid() const { return valid_; }
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    bool valid_ = false;
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    SAFEARRAY* locked_ = nullptr;
};

}  // namespace plenq::com
