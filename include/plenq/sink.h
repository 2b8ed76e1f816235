// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// Where the streamed forms of the conversions put their results: a sink receives the result
// in pieces, in order, on the thread that called the conversion. The pieces go out only once
// the conversion is known to succeed, so a conversion that raises an error has handed nothing
// to its sink. An exception thrown by Write ends the conversion and reaches its caller as it
// is; the pieces handed out before it stay with the sink.
#ifndef PLENQ_SINK_H
#define PLENQ_SINK_H

#include <string_view>

namespace plenq {

template <class Unit>
class BasicSink {
  public:
    // The next piece of the result; the view is valid only during the call.
    virtual void Write(std::basic_string_view<Unit> piece) = 0;

  protected:
    BasicSink() = default;
    BasicSink(const BasicSink&) = default;
    BasicSink& operator=(const BasicSink&) = default;
    ~BasicSink() = default;
};

// UTF-8 pieces.
using Sink = BasicSink<char>;

}  // namespace plenq

#endif
