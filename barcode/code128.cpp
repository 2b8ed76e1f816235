/*
 * Turns text into the string that a Code 128 barcode font shows as a symbol: a start code, the
 * data, a check code and a stop code. EncodeCode128 tests the length and hands the text to an
 * Encoder, which keeps one ANSI code per UTF-16 unit. Its Run method picks between single
 * characters and digit pairs, then maps the finished codes back to characters.
 * FirstRejectedCharacter applies the same acceptance test, so it can tell which character made the
 * result empty.
 */
#include <plenq/barcode.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "barcode/ansi_code_page.h"
#include "common/run_time_error.h"

namespace plenq {
namespace {

constexpr int kStartB = 204;
constexpr int kStartC = 205;
constexpr int kCodeC = 199;
constexpr int kCodeB = 200;
constexpr int kStop = 206;

// Lengths, positions and weighted terms are 16-bit signed integers: any result outside that
// range is an overflow (error 6), even one that is only compared.
int Checked16(int64_t value) {
    if (value < INT16_MIN || value > INT16_MAX) {
        RaiseError(kOverflow);
    }
    return static_cast<int>(value);
}

int Add16(int a, int b) {
    return Checked16(static_cast<int64_t>(a) + b);
}

bool IsAcceptedCode(int code) {
    return (code >= 32 && code <= 126) || code == 198;
}

int CodeOfValue(int value) {
    return value < 95 ? value + 32 : value + 100;
}

int ValueOfCode(int code) {
    return code < 127 ? code - 32 : code - 100;
}

class Encoder {
  public:
    explicit Encoder(std::u16string_view chaine) : length_(static_cast<int>(chaine.size())) {
        codes_.reserve(chaine.size());
        for (char16_t c : chaine) {
            codes_.push_back(AnsiCodeOf(c));
        }
    }

    std::u16string Run() {
        if (std::find_if_not(codes_.begin(), codes_.end(), IsAcceptedCode) != codes_.end()) {
            return {};
        }
        std::vector<int> out;
        out.reserve(codes_.size() + 8);
        bool setC = false;
        int p = 1;
        while (p <= length_) {
            if (!setC) {
                // Both sides are always evaluated, so p + 3 can overflow even where n is 4 anyway.
                const bool fourLeft = Add16(p, 3) == length_;
                // At the start, or with exactly four characters left, four digits justify set C;
                // elsewhere it takes six. In "AB1234" the digits switch at p = 3, but in "AB1234C"
                // they stay in set B.
                const int n = (p == 1 || fourLeft) ? 4 : 6;
                if (IsDigitRun(p, n)) {
                    out.push_back(p == 1 ? kStartC : kCodeC);
                    setC = true;
                } else if (p == 1) {
                    out.push_back(kStartB);
                }
            }
            if (setC) {
                if (IsDigitRun(p, 2)) {
                    const int v = (codes_[p - 1] - '0') * 10 + (codes_[p] - '0');
                    out.push_back(CodeOfValue(v));
                    p = Add16(p, 2);
                } else {
                    // An odd last digit lands here and is written by the next block in the same
                    // pass, so p always advances: "12345" gives start C, 12, 34, code B, "5".
                    out.push_back(kCodeB);
                    setC = false;
                }
            }
            if (!setC) {
                out.push_back(codes_[p - 1]);
                p = Add16(p, 1);
            }
        }
        // The check loop's index is 16-bit as well.
        Checked16(static_cast<int64_t>(out.size()));
        int32_t sum = 0;
        for (int k = 1; k <= static_cast<int>(out.size()); ++k) {
            const int v = ValueOfCode(out[k - 1]);
            if (k == 1) {
                sum = v;
            }
            // The start code has weight 1 and later codes weigh k - 1. For "A" the values are 104
            // and 33: 104 % 103 = 1, then 1 + 33 = 34, written as code 66.
            sum = (sum + Checked16(static_cast<int64_t>(k - 1) * v)) % 103;
        }
        out.push_back(CodeOfValue(sum));
        out.push_back(kStop);

        std::u16string text;
        text.reserve(out.size());
        for (int code : out) {
            text.push_back(AnsiCharOf(code));
        }
        return text;
    }

  private:
    // True when the n characters from position p (1-based) are all digits.
    bool IsDigitRun(int p, int n) const {
        // p + n is checked before the 1 is taken off, so p = 32762 with n = 6 overflows although
        // the last position would fit.
        const int last = Add16(Add16(p, n), -1);
        if (last > length_) {
            return false;
        }
        for (int i = last; i >= p; --i) {
            if (codes_[i - 1] < '0' || codes_[i - 1] > '9') {
                return false;
            }
        }
        return true;
    }

    int length_;
    std::vector<int> codes_;
};

}  // namespace

size_t FirstRejectedCharacter(std::u16string_view chaine) {
    for (size_t i = 0; i < chaine.size(); ++i) {
        if (!IsAcceptedCode(AnsiCodeOf(chaine[i]))) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

std::u16string EncodeCode128(std::u16string_view chaine) {
    // Without this return, Run would give a check and a stop code with no start code.
    if (chaine.empty()) {
        return {};
    }
    Checked16(static_cast<int64_t>(chaine.size()));
    return Encoder(chaine).Run();
}

}  // namespace plenq
