// INI settings: one value written or read per call (entry points declared in the public
// header).
#pragma once

#include <plenq/settings.h>
