// The functions behind common/scan.h, one table per implementation level.
#pragma once

// The files of the vector levels are compiled with their own instruction set flags. They
// include nothing but this header and the intrinsics, and define everything else with internal
// linkage, so that no inline function compiled for AVX2 can stand in for the portable copy.
#include <cstddef>
#include <cstdint>

namespace plenq::scan::detail {

// The units of a CharSet, without its member functions.
struct RawSet {
    unsigned char units[8];
    int size;                  // 1 to 8
    bool beyondAscii = false;  // every unit above 0x7F is a member too
};

template <class Unit>
struct UnitFunctions {
    const Unit* (*findFirstOf)(const Unit*, const Unit*, const RawSet&);
    const Unit* (*findFirstNotOf)(const Unit*, const Unit*, const RawSet&);
    const Unit* (*findLastOf)(const Unit*, const Unit*, const RawSet&);
    // A needle of at least two units, and a text at least as long as the needle.
    const Unit* (*findText)(const Unit*, const Unit*, const Unit*, size_t);
    size_t (*countOf)(const Unit*, const Unit*, const RawSet&);
    void (*matchMasks)(const Unit*, const Unit*, const RawSet&, uint64_t*);
};

struct Table {
    UnitFunctions<char> bytes;
    UnitFunctions<char16_t> units;
};

// Nullptr where the build has no such level.
const Table* Sse2Table();
const Table* Avx2Table();

}  // namespace plenq::scan::detail
