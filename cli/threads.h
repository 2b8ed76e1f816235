// The tool's threading primitives are the ones of common/threads.h.
#pragma once

#include "common/threads.h"

namespace plenq::cli {

using threads::ConditionVariable;
using threads::Lock;
using threads::Mutex;
using threads::ProcessorCount;
using threads::RunThreads;

}  // namespace plenq::cli
