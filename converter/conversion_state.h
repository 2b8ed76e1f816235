// The converter's working record, one per conversion (and one per chunk of a large document
// converted on several threads).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/escape_code_pages.h"
#include "converter/html_output.h"
#include "converter/line_cursor.h"
#include "converter/open_codes.h"
#include "converter/unit_text.h"

namespace plenq::converter {

// The opening tags of one conversion, each text kept once. The fixed tags have the numbers of
// FixedTagIds; font tags are added as they are built.
template <class Unit>
class TagTable : public FixedTagIds {
  public:
    TagTable();
    View<Unit> TextOf(TagId id) const { return texts_[id]; }
    TagId Intern(const Text<Unit>& text);

  private:
    std::vector<Text<Unit>> texts_;
    std::unordered_map<Text<Unit>, TagId> ids_;
};

// Font tags by colour, size and face number, so that the same font words coming again and
// again build their tag once.
class FontTagCache {
  public:
    static uint64_t Key(int32_t color, int32_t size, int32_t face) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(color)) << 32) |
               (static_cast<uint64_t>(size & 0xF) << 28) |
               (static_cast<uint32_t>(face + 1) & 0x0FFFFFFF);
    }
    // The tag of a key, or nullptr.
    const TagId* Find(uint64_t key) const {
        const Slot& s = recent_[Hash(key)];
        if (s.used && s.key == key) {
            return &s.tag;
        }
        const auto it = all_.find(key);
        if (it == all_.end()) {
            return nullptr;
        }
        const_cast<Slot&>(s) = Slot{key, it->second, true};
        return &it->second;
    }
    void Add(uint64_t key, TagId tag) {
        all_[key] = tag;
        recent_[Hash(key)] = Slot{key, tag, true};
    }
    void Clear() {
        all_.clear();
        for (Slot& s : recent_) {
            s.used = false;
        }
    }

  private:
    static size_t Hash(uint64_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> 58; }
    struct Slot {
        uint64_t key = 0;
        TagId tag = 0;
        bool used = false;
    };
    Slot recent_[64];
    std::unordered_map<uint64_t, TagId> all_;
};

// What stays fixed for a whole conversion: the options and what the header of the document
// says. Shared by the chunks of a conversion on several threads.
template <class Unit>
struct DocumentSettings {
    bool bCR = false;  // "+CR": CR LF after every "<br>" and every "</li>" written
    int16_t iDefaultSize = 0;
    bool bUseFaces = true;
    bool bEscapeText = true;  // "&", "<", ">" of the document text as entities unless "-ESC"
    bool bListTable = false;
    std::vector<Text<Unit>> ColorTable{1};  // element 0 unused
    // Face names as they are written in font tags (UTF-8 for bytes), element 0 is font 0.
    std::vector<Text<Unit>> FontTable{1};
    // Code pages of the "\'hh" escapes: each font's (parallel to FontTable), and the one in
    // force where no font is (the document's default font's, else the document's own).
    std::vector<EscapeCodePage> FontCodePages{1};
    // The code pages of the fonts that the face names above do not reach (font tables with
    // gaps in their numbers), by font number, ascending.
    std::vector<std::pair<int64_t, EscapeCodePage>> FurtherFontCodePages;
    EscapeCodePage DocumentCodePage;  // "\ansicpgN"
    EscapeCodePage DefaultCodePage;
    // Above this many steps the code-list operations give up with CodeListWorkExceeded, and
    // a stop that another thread sets ends the conversion early with ConversionStopped (null
    // when nothing can stop it): both from the caller's ConversionControl (convert_rtf.h).
    uint64_t lCodeListStepLimit = UINT64_MAX;
    const std::atomic<bool>* stop = nullptr;
};

// Raised by a conversion whose stop was set.
class ConversionStopped : public std::runtime_error {
  public:
    ConversionStopped() : std::runtime_error("conversion stopped") {}
};

// The code page of font number n: of the entries read in order, else of the further ones,
// else (a font outside the table) the document's.
template <class Unit>
const EscapeCodePage& FontCodePageOf(const DocumentSettings<Unit>& settings, int64_t n) {
    if (n >= 0 && n < static_cast<int64_t>(settings.FontCodePages.size())) {
        return settings.FontCodePages[static_cast<size_t>(n)];
    }
    const auto& further = settings.FurtherFontCodePages;
    const auto it = std::lower_bound(further.begin(), further.end(), n,
                                     [](const auto& entry, int64_t k) { return entry.first < k; });
    return it != further.end() && it->first == n ? it->second : settings.DocumentCodePage;
}

// What is carried from word to word: everything in a flow can change what later words write,
// so the chunks of a parallel conversion compare all of it (SameFlow). The fields are grouped
// by how they compare: the value groups with their defaulted equality, the tags by their text
// (each chunk has its own tag table), the code lists entry by entry and the line by position.
// The default member values are the start values: one assignment resets a flow.

// The fields that compare as values.
template <class Unit>
struct FlowValues {
    int32_t lPendingBreaks = 0;  // "<br>" (and CR LF) queued by paragraph ends
    int32_t SkipCount = 0;
    bool bLineStart = true;
    bool bParPending = false;
    int32_t SkipDepth = 0;
    bool bGroupStart = false;  // the last word was "{": a "\\*" now marks the group ignorable
    // Unicode characters ("\uN"): the fallback length set by "\uc", the fallback characters
    // still to skip, and the reply waiting to be put in front of the line once they are gone.
    int32_t lUnicodeSkip = 1;
    int32_t lFallbackLeft = 0;
    bool bUnicodePending = false;
    int32_t lUnicodeValue = 0;   // code point of the pending reply
    Text<Unit> strUnicodeExtra;  // document text of the "\u" word beyond the fallback

    bool operator==(const FlowValues&) const = default;
};

// The current font, as a reset of the font (ResetFontState) leaves it: colour number (0 for
// none; the colour is "#" and that entry of the colour table), face number (-1 for none),
// size on the 1 to 8 scale (0 for none), and the font of the last "\fN" word (also with
// faces off) since the last reset, whose number is 0 while there is none.
struct FontValues {
    int32_t lColor = 0;
    int32_t lFace = -1;
    int32_t lFontSize = 0;
    bool bCodePageFont = false;
    int32_t lCodePageFont = 0;

    bool operator==(const FontValues&) const = default;
};

// The tags in force, numbers in the conversion's tag table (also cleared by a font reset).
struct FlowTagIds {
    TagId strFontString = 0;  // a TagId, not the tag's text: the text lives in the tag table
    TagId strAlignTag = 0;    // a TagId as well (0 for none); its text is in the tag table
};

// What the code-list operations work on, whatever the code unit: the open and queued codes,
// the tags in force, and the most entries their walks may visit in the conversion (the limit
// is set when the conversion starts and is no part of what a flow compares).
struct CodeLists : FlowTagIds {
    CodeList Codes;           // Codes and BegCodes
    NextCodeQueue NextCodes;  // NextCodes and NextBegCodes
    uint64_t lCodeListStepLimit = UINT64_MAX;
};

template <class Unit>
struct ConversionFlow : FlowValues<Unit>, FontValues, CodeLists {
    LineCursor<Unit> strLine;
};

template <class Unit>
struct ConversionState : ConversionFlow<Unit> {
    const DocumentSettings<Unit>* settings = nullptr;

    // The HTML written so far.
    HtmlOutput<Unit> strHTML;

    // Caches that change no result: the opening tags, and the font tags built so far by
    // colour, size and face.
    TagTable<Unit> Tags;
    FontTagCache FontTags;
};

// Start values of every field, for a conversion with these settings.
template <class Unit>
void InitConversionState(ConversionState<Unit>& st, const DocumentSettings<Unit>& settings);
template <class Unit>
void ResetFontState(ConversionState<Unit>& st);

// A copy of a flow made to compare with later: the open and queued codes as plain lists, the
// put-back text, the place in the line, and every other field as it is.
template <class Unit>
struct FlowSnapshot {
    struct Code {
        CodeTag tag;
        CodeStatus status;
        TagId begTag;
    };
    std::vector<Code> codes;  // index 1 first
    std::vector<std::pair<CodeTag, TagId>> queued;
    FlowValues<Unit> values;
    FontValues font;
    FlowTagIds tags;
    Text<Unit> putBack;
    std::string putBackMarkup;
    const Unit* lineRest;
    size_t lineLength;
};

template <class Unit>
FlowSnapshot<Unit> SnapshotOf(const ConversionFlow<Unit>& flow);

// Whether a state and a snapshot taken at the same place of a document write the same HTML
// from there on: every field carried from word to word is compared (tags by their text).
template <class Unit>
bool SameFlow(const ConversionFlow<Unit>& a, const TagTable<Unit>& aTags,
              const FlowSnapshot<Unit>& b, const TagTable<Unit>& bTags);

}  // namespace plenq::converter
