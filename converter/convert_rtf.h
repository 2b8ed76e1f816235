// RTF to HTML fragment: the entry points of the converter (declared in the public header).
#pragma once

#include <plenq/converter.h>
