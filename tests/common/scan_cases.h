// Cases for the scans of common/scan.h, checked against plain loops at every implementation
// level this processor has. Shared by the native tests and the Windows test program, which
// runs them in both bitnesses under Wine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/scan.h"

namespace plenq::scan::cases {

// Reference results, written as plainly as possible.
template <class Unit>
bool Member(Unit u, const CharSet& set) {
    return set.Contains(static_cast<std::make_unsigned_t<Unit>>(u));
}

template <class Unit>
size_t RefFirstOf(std::basic_string_view<Unit> t, const CharSet& set, bool want) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (Member(t[i], set) == want) {
            return i;
        }
    }
    return t.size();
}

template <class Unit>
size_t RefLastOf(std::basic_string_view<Unit> t, const CharSet& set) {
    for (size_t i = t.size(); i-- > 0;) {
        if (Member(t[i], set)) {
            return i;
        }
    }
    return t.size();
}

// Small deterministic generator.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed | 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint32_t state_;
};

// Units drawn mostly from a small alphabet so that sets and needles match often. For UTF-16
// some units share their low byte with an ASCII member but are not members themselves.
template <class Unit>
std::basic_string<Unit> RandomText(Random& r, size_t n) {
    static constexpr uint32_t kAlphabet[] = {'a', 'b', '\\', '{', '}', ' ', '\r', '\n', 0x80, 0xE9};
    std::basic_string<Unit> t;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = kAlphabet[r.Below(sizeof kAlphabet / sizeof kAlphabet[0])];
        if (sizeof(Unit) == 2 && r.Below(8) == 0) {
            u |= 0x100u << r.Below(8);  // same low byte, different unit
        } else if (r.Below(16) == 0) {
            u = r.Below(sizeof(Unit) == 1 ? 256 : 65536);
        }
        t.push_back(static_cast<Unit>(u));
    }
    return t;
}

// One failing check, described.
using Report = std::function<void(const std::string&)>;

template <class Unit>
std::string Describe(const char* what, std::basic_string_view<Unit> t, size_t from, size_t got,
                     size_t want) {
    return std::string(what) + " (unit size " + std::to_string(sizeof(Unit)) + ", length " +
           std::to_string(t.size()) + ", from " + std::to_string(from) + "): got " +
           std::to_string(got) + ", expected " + std::to_string(want);
}

// Every function on every prefix-trimmed window of a few random texts, with sets of one to
// eight units and needles of one to forty units. Returns the number of checks made.
template <class Unit>
size_t CheckAgainstReference(uint32_t seed, const Report& fail) {
    using View = std::basic_string_view<Unit>;
    static constexpr CharSet kSets[] = {
        CharSet{'\\'},
        CharSet{'\r', '\n'},
        CharSet{'\\', '{', '}'},
        CharSet{'\\', '{', '}', ' '},
        CharSet{' ', 'a', 'b', 0xE9, 0x80},
        CharSet{'a', 'b', '\\', '{', '}', ' ', '\r', '\n'},
        CharSet{'\\', '{', '}', '\r', '\n', '\0'}.AndBeyondAscii(),
        CharSet(std::string_view()).AndBeyondAscii(),
    };
    Random r(seed);
    size_t checks = 0;
    for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 130u, 300u}) {
        const std::basic_string<Unit> text = RandomText<Unit>(r, n + 8);
        for (size_t from = 0; from < 8; ++from) {
            const View t = View(text).substr(from, n);
            const Unit* b = t.data();
            const Unit* e = b + t.size();
            for (const CharSet& set : kSets) {
                auto check = [&](const char* what, size_t got, size_t want) {
                    ++checks;
                    if (got != want) {
                        fail(Describe(what, t, from, got, want));
                    }
                };
                check("FindFirstOf", FindFirstOf(b, e, set) - b, RefFirstOf(t, set, true));
                check("FindFirstNotOf", FindFirstNotOf(b, e, set) - b, RefFirstOf(t, set, false));
                check("FindLastOf", FindLastOf(b, e, set) - b, RefLastOf(t, set));
                size_t count = 0;
                for (Unit u : t) {
                    count += Member(u, set) ? 1 : 0;
                }
                check("CountOf", CountOf(b, e, set), count);
                std::vector<uint64_t> masks((t.size() + 63) / 64 + 1, ~uint64_t{0});
                MatchMasks(b, e, set, masks.data());
                for (size_t k = 0; k < (t.size() + 63) / 64; ++k) {
                    uint64_t want = 0;
                    for (size_t j = 0; j < 64 && 64 * k + j < t.size(); ++j) {
                        want |= uint64_t{Member(t[64 * k + j], set)} << j;
                    }
                    check("MatchMasks", masks[k] == want, true);
                }
                check("MatchMasks writes no more", masks.back() == ~uint64_t{0}, true);
            }
            // Needles cut from the text itself (so they occur), and random ones (so they
            // mostly do not).
            for (size_t m : {1u, 2u, 3u, 5u, 17u, 40u}) {
                for (int k = 0; k < 3; ++k) {
                    std::basic_string<Unit> needle;
                    if (k < 2 && m <= t.size()) {
                        needle = std::basic_string<Unit>(t.substr(r.Below(t.size() - m + 1), m));
                    } else {
                        needle = RandomText<Unit>(r, m);
                    }
                    const size_t want = std::min(t.find(needle), t.size());
                    ++checks;
                    const size_t got = FindText(b, e, View(needle)) - b;
                    if (got != want) {
                        fail(Describe("FindText", t, from, got, want));
                    }
                }
            }
        }
    }
    return checks;
}

// The classes of 16 bytes against IsLetter and IsDigit: every byte value at every position,
// among neighbours of every kind. Returns the number of checks made.
inline size_t CheckAsciiClasses(const Report& fail) {
    size_t checks = 0;
    char bytes[16];
    for (int value = 0; value < 256; ++value) {
        for (int at = 0; at < 16; ++at) {
            for (int k = 0; k < 16; ++k) {
                bytes[k] = static_cast<char>(k == at ? value : "a0Z9-z \\\x80\xC1{@[`:/"[k]);
            }
            const AsciiClasses classes = ClassifyAscii16(bytes);
            // The portable form, which builds without SSE2 use.
            const AsciiClasses portable = detail::ClassifySixteen(bytes);
            uint32_t letters = 0;
            uint32_t digits = 0;
            for (int k = 0; k < 16; ++k) {
                const auto c = static_cast<unsigned char>(bytes[k]);
                letters |= uint32_t{(c | 0x20) >= 'a' && (c | 0x20) <= 'z'} << k;
                digits |= uint32_t{c >= '0' && c <= '9'} << k;
            }
            ++checks;
            if (classes.letters != letters || classes.digits != digits ||
                portable.letters != letters || portable.digits != digits) {
                fail("ClassifyAscii16: byte " + std::to_string(value) + " at " +
                     std::to_string(at));
            }
        }
    }
    return checks;
}

// The checks above at every level this processor has (the classes of 16 bytes, inline, once);
// the level in use is restored.
inline size_t CheckAllLevels(const Report& fail) {
    const Level before = ActiveLevel();
    size_t checks = CheckAsciiClasses(fail);
    for (Level level : {Level::kPortable, Level::kSse2, Level::kAvx2}) {
        if (!UseLevel(level)) {
            continue;
        }
        const std::string name = level == Level::kPortable ? "portable"
                                 : level == Level::kSse2   ? "SSE2"
                                                           : "AVX2";
        const Report tagged = [&](const std::string& what) { fail(name + ": " + what); };
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            checks += CheckAgainstReference<char>(seed, tagged);
            checks += CheckAgainstReference<char16_t>(seed, tagged);
        }
    }
    UseLevel(before);
    return checks;
}

}  // namespace plenq::scan::cases
