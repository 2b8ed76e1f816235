// Code 128 barcode-font text (entry points declared in the public header).
#pragma once

#include <plenq/barcode.h>
