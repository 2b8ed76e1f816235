// What the html5 fuzz program checks for one input: the HTML is well-formed (every element
// closed where it was opened, each where HTML allows it, so that a parser builds the tree as
// written), its text and attributes are escaped, it is valid UTF-8 without control
// characters, and it stays within the output bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <plenq/error.h>
#include <plenq/html5.h>

#include "common/text_encoding.h"
#include "document/html5_writer.h"
#include "document/reader.h"
#include "fuzz/entry_point_checks.h"

namespace plenq::fuzz {

namespace html5 {

inline bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

inline bool IsVoid(std::string_view name) {
    return IsOneOf(name, {"br", "img", "hr", "meta", "link"});
}

inline bool IsInline(std::string_view name) {
    return IsOneOf(name, {"a", "strong", "em", "u", "s", "sup", "sub", "span", "img", "br"});
}

// Whether HTML lets `child` stand right inside `parent` without a parser moving or closing
// anything ("" is the fragment's container or the body).
inline bool Allowed(std::string_view parent, std::string_view child) {
    if (child == "li") {
        return parent == "ul" || parent == "ol";
    }
    if (child == "tr") {
        return parent == "thead" || parent == "tbody";
    }
    if (child == "thead" || child == "tbody") {
        return parent == "table";
    }
    if (child == "td" || child == "th") {
        return parent == "tr";
    }
    if (parent == "ul" || parent == "ol" || parent == "table" || parent == "thead" ||
        parent == "tbody" || parent == "tr") {
        return false;
    }
    const bool flow = parent.empty() || IsOneOf(parent, {"body", "td", "th", "li", "section"});
    if (IsInline(child)) {
        return flow || IsInline(parent) ||
               IsOneOf(parent, {"p", "h1", "h2", "h3", "h4", "h5", "h6"});
    }
    if (IsOneOf(child, {"html", "head", "body", "meta", "title", "style", "link"})) {
        return true;  // the page's frame, checked by its own order
    }
    return flow;  // p, headings, lists, tables, section, hr
}

}  // namespace html5

inline void CheckHtml5Markup(std::string_view html) {
    using html5::Allowed;
    using html5::IsVoid;
    PLENQ_FUZZ_CHECK(EncodeUtf8(DecodeUtf8(html)) == html);
    std::vector<std::string_view> open;
    size_t links = 0;  // open <a> elements
    size_t i = 0;
    if (html.starts_with("<!DOCTYPE html>\n")) {
        i = 16;
    }
    const auto textAllowed = [&open] {
        return open.empty() || !html5::IsOneOf(open.back(), {"ul", "ol", "table", "thead", "tbody",
                                                             "tr", "html", "head"});
    };
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            const size_t end = html.find('>', i);
            PLENQ_FUZZ_CHECK(end != std::string_view::npos);
            std::string_view tag = html.substr(i + 1, end - i - 1);
            i = end + 1;
            if (tag.starts_with('/')) {
                PLENQ_FUZZ_CHECK(!open.empty() && open.back() == tag.substr(1));
                links -= open.back() == "a";
                open.pop_back();
                continue;
            }
            const size_t space = tag.find(' ');
            const std::string_view name = tag.substr(0, space);
            PLENQ_FUZZ_CHECK(Allowed(open.empty() ? "" : open.back(), name));
            if (name == "a") {
                PLENQ_FUZZ_CHECK(links == 0);
            }
            // Attributes: name="value", the value without quotes or markup.
            std::string_view rest = space == std::string_view::npos ? "" : tag.substr(space);
            while (!rest.empty()) {
                PLENQ_FUZZ_CHECK(rest.front() == ' ');
                const size_t equals = rest.find("=\"");
                PLENQ_FUZZ_CHECK(equals != std::string_view::npos);
                const size_t close = rest.find('"', equals + 2);
                PLENQ_FUZZ_CHECK(close != std::string_view::npos);
                const std::string_view value = rest.substr(equals + 2, close - equals - 2);
                PLENQ_FUZZ_CHECK(value.find('<') == std::string_view::npos);
                rest.remove_prefix(close + 1);
            }
            if (!IsVoid(name)) {
                open.push_back(name);
                links += name == "a";
            }
            if (name == "style") {
                // Its rules are the writer's own: no markup inside.
                const size_t close = html.find("</style>", i);
                PLENQ_FUZZ_CHECK(close != std::string_view::npos);
                PLENQ_FUZZ_CHECK(html.substr(i, close - i).find('<') == std::string_view::npos);
                i = close;
            }
        } else if (c == '&') {
            const std::string_view rest = html.substr(i);
            size_t length = 0;
            for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;"}) {
                if (rest.starts_with(entity)) {
                    length = entity.size();
                }
            }
            PLENQ_FUZZ_CHECK(length != 0 && textAllowed());
            i += length;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            PLENQ_FUZZ_CHECK(c != '>' && (byte >= 0x20 || c == '\t' || c == '\n'));
            if (c != ' ' && c != '\n' && c != '\t') {
                PLENQ_FUZZ_CHECK(textAllowed());
            }
            ++i;
        }
    }
    PLENQ_FUZZ_CHECK(open.empty());
}

// The first byte chooses the options (bit 0 a page, 1 UTF-8 text, 2 pictures left out) and
// the rest is the document; an input that starts with "{" is a document as it is, made into
// a page (as the seeds of the corpus are).
inline void CheckHtml5(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    const bool whole = data[0] == '{';
    const uint8_t mode = whole ? 1 : data[0];
    const size_t skip = whole ? 0 : 1;
    const std::string_view document(reinterpret_cast<const char*>(data + skip), size - skip);
    Html5Options options;
    options.standalone = (mode & 1) != 0;
    options.images = (mode & 4) != 0 ? Html5Images::kNone : Html5Images::kInline;
    options.title = "t<&>\"";
    std::string html;
    try {
        html = (mode & 2) != 0 ? ConvertRtfToHtml5FromUtf8(document, options)
                               : ConvertRtfToHtml5(document, options);
    } catch (const RunTimeError& e) {
        // Only groups nested too deep fail, which the quick bound on the nesting foresees.
        PLENQ_FUZZ_CHECK(e.number() == kOverflow);
        PLENQ_FUZZ_CHECK(document::GroupDepthBound(document) >= document::kMaxGroupDepth);
        return;
    }
    document::WriterOptions bound;
    bound.title = options.title;
    PLENQ_FUZZ_CHECK(html.size() <= document::Html5OutputBound(document.size(), bound));
    CheckHtml5Markup(html);
}

}  // namespace plenq::fuzz
