// The platform's rich-edit control as an RTF reader (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace plenq::detail {

// Loads `document` into this thread's hidden rich-edit control and returns the control's
// whole plain text (paragraphs joined by CR LF), untrimmed; the control keeps nothing of it.
// The control is created on the first call in a thread and kept until ReleaseRichEditControl.
// Input that starts like RTF is read as RTF, anything else as plain text. Raises error 7 when
// the document needs more memory than the process can give (it waits while other threads'
// large documents hold that memory), error 5 when no rich-edit control can be created, and
// error 7 or 5 when the control faults on the document (the next call gets a new control).
std::u16string ReadRichEditText(std::u16string_view document);

// What RTF_TO_TXT returns: that text with the spaces (U+0020 only) at both ends removed.
std::u16string RichEditPlainText(std::u16string_view document);

// Destroys the calling thread's control; the next call creates a new one. Not for the end of a
// thread (DLL_THREAD_DETACH): windows must be destroyed while their thread still runs.
void ReleaseRichEditControl() noexcept;
// Frees what the process keeps (the calling thread's control, a TLS slot, the abort handler of
// guarded calls); for the unloading of the module.
void ReleaseRichEditProcessState() noexcept;

}  // namespace plenq::detail
