// Interpretation of one RTF word at a time.
#pragma once

#include "converter/conversion_state.h"

namespace plenq::converter {

// What a control word does, looked up in the keyword table.
enum class Op : uint8_t {
    kIgnore,
    kBoldOn,
    kBoldOff,
    kItalicOn,
    kItalicOff,
    kUnderlineOn,
    kUnderlineOff,
    kStrikeOn,
    kStrikeOff,
    kSuperOn,
    kSubOn,
    kNoSuperSub,
    kColorOff,  // \cf0
    kColor,     // \cfN
    kFontSize,  // \fsN
    kFontFace,  // \fN
    kPlain,
    kParagraph,       // \par
    kParagraphReset,  // \pard
    kAlignCenter,
    kAlignRight,
    kBullet,
    kListLevelBullet,  // \pnlvlblt
    kListNumberText,   // \pntxta, \pntxtb: the next word is swallowed
    kListText,         // \pntext
    kTab,              // \tab, \cell: a tab character
    kCharacter,        // a word that stands for a character: its reply
    kLineBreak,        // \line, \row
    kUnicodeSkip,      // \ucN
    kUnicode,          // \uN
    kPicture,          // \pict: a group skipped whole where the word stands as it is
};

// The operation of a control word (the word trimmed of spaces, from its backslash on), and
// for the words with a numeric parameter, the text of the parameter.
// The reply of a word that stands for a character.
template <class Unit>
Op LookUpControlWord(View<Unit> word, View<Unit>* parameter, std::string_view* reply = nullptr);
// The same for a word whose letters the tokenizer counted (Word::letters, 0 when it did not).
template <class Unit>
Op LookUpControlWord(View<Unit> word, size_t letters, View<Unit>* parameter,
                     std::string_view* reply);

// Interprets one word: control words go to their handlers, text is written to strHTML after
// the closing tags, breaks and opening tags due before it; inside a skipped group only its
// braces are counted.
template <class Unit>
void ProcessWord(ConversionState<Unit>& st, const Word<Unit>& word);

// After a "\uN" word: skips its fallback characters from the line and then puts the reply in
// front of the line. Called by the word loop before it takes the next word, while
// st.bUnicodePending or st.lFallbackLeft is set; the skipping goes on across lines. A high
// surrogate at the end of a line waits for the next line, where its low half may follow.
// Returns true when the reply and the text run it starts were written at once (see
// PutBackUnicodeReply): the loop then starts over before the next word.
template <class Unit>
bool ContinueUnicodeFallback(ConversionState<Unit>& st);

// Puts the pending reply of a "\uN" word in front of the line, or, where it joins the text run
// that follows, writes that run at once and returns true.
template <class Unit>
bool PutBackUnicodeReply(ConversionState<Unit>& st);

}  // namespace plenq::converter
