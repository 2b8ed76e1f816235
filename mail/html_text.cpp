/*
 * Turns HTML into plain text in one forward pass, without building a tree. HtmlToText moves an
 * index through the input: ordinary characters are copied, '&' goes to AppendReference, which
 * advances the same index itself, and '<' starts a comment, an element whose content is dropped,
 * or a tag that may leave a line break or a space. A comment or tag that never closes takes the
 * rest of the input with it instead of raising an error.
 */
#include <cstdint>
#include <string>
#include <utility>

#include "mail/mail_detail.h"

namespace plenq::detail {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The tag's name in lower case, without a leading '/'.
std::string_view::size_type NameEnd(std::string_view html, size_t at) {
    // Digits count so that "h1" is read whole. With no name at `at`, as in "<!" or at the end of
    // the input, `at` comes back unchanged and the caller gets an empty name.
    while (at < html.size() &&
           ((html[at] >= 'a' && html[at] <= 'z') || (html[at] >= 'A' && html[at] <= 'Z') ||
            (html[at] >= '0' && html[at] <= '9'))) {
        ++at;
    }
    return at;
}

// `name` may be in any case, but `lower` must already be lower case, as only `name` is folded.
bool NameIs(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (Lower(name[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// Finds the closing tag of `name` (case-insensitive) from `at`; npos when there is none.
size_t FindClosing(std::string_view html, size_t at, std::string_view name) {
    for (size_t lt = html.find("</", at); lt != std::string_view::npos;
         lt = html.find("</", lt + 2)) {
        // The whole name is compared, so "</scripts>" does not end a script.
        if (NameIs(html.substr(lt + 2, NameEnd(html, lt + 2) - (lt + 2)), name)) {
            return lt;
        }
    }
    return std::string_view::npos;
}

void AppendReference(std::string& out, std::string_view html, size_t& i) {
    // html[i] is '&'.
    const size_t semicolon = html.find(';', i);
    // At most nine characters may stand between '&' and ';', which is enough for "#x10FFFF" and
    // "#1114111". Beyond that the '&' is plain text and the scan resumes right after it.
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
        out.push_back('&');
        ++i;
        return;
    }
    const std::string_view name = html.substr(i + 1, semicolon - i - 1);
    uint32_t c = 0;
    if (!name.empty() && name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
            const char d = Lower(name[k]);
            const int v = d >= '0' && d <= '9'          ? d - '0'
                          : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                                                        : -1;
            // Testing before the multiplication keeps `c` from overflowing: at most 0x10FFFF * 16
            // + 15 fits in 32 bits. A value that passes the limit on its last digit is left to
            // AppendCodePoint, which writes U+FFFD.
            if (v < 0 || c > 0x10FFFF) {
                c = 0xFFFD;
                break;
            }
            c = c * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
    } else {
        static constexpr std::pair<std::string_view, uint32_t> kNames[] = {
            {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},
            {"apos", '\''},     {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},
            {"hellip", 0x2026}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018},
            {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"euro", 0x20AC},
        };
        for (const auto& [known, value] : kNames) {
            if (known == name) {
                c = value;
            }
        }
    }
    // Zero stands for an unknown name, "&#;" and "&#0;" alike; the '&' stays and the characters
    // after it are copied as text.
    if (c == 0) {
        out.push_back('&');
        ++i;
        return;
    }
    AppendCodePoint(out, c);
    i = semicolon + 1;
}

}  // namespace

std::string HtmlToText(std::string_view html) {
    std::string out;
    out.reserve(html.size() / 2);
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            AppendReference(out, html, i);
            continue;
        }
        if (c != '<') {
            out.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
            ++i;
            continue;
        }
        // Comments go before tags because a '>' inside one must not end it.
        if (html.substr(i, 4) == "<!--") {
            const size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        const size_t nameStart = i + (closing ? 2 : 1);
        const std::string_view name = html.substr(nameStart, NameEnd(html, nameStart) - nameStart);
        const size_t gt = html.find('>', i);
        const size_t after = gt == std::string_view::npos ? html.size() : gt + 1;
        if (!closing && (NameIs(name, "script") || NameIs(name, "style") || NameIs(name, "head") ||
                         NameIs(name, "title"))) {
            std::string lower(name);
            for (char& l : lower) {
                l = Lower(l);
            }
            // The content is skipped unparsed, so a '<' within a script is not taken for a tag.
            const size_t end = FindClosing(html, after, lower);
            i = end == std::string_view::npos ? html.size() : html.find('>', end);
            // After an unclosed element this leaves `i` one past the size, which the loop
            // condition still ends on.
            i = i == std::string_view::npos ? html.size() : i + 1;
            continue;
        }
        if (NameIs(name, "br") ||
            (closing && (NameIs(name, "p") || NameIs(name, "div") || NameIs(name, "tr") ||
                         NameIs(name, "li") || NameIs(name, "h1") || NameIs(name, "h2") ||
                         NameIs(name, "h3") || NameIs(name, "table")))) {
            // "<br>", "<br/>" and "</br>" all break the line; the blocks do so at their closing
            // tag.
            out += "\r\n";
        } else if (NameIs(name, "td") || NameIs(name, "th")) {
            out.push_back(' ');
        }
        i = after;
    }
    return out;
}

}  // namespace plenq::detail
