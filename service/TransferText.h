// What the transfer window takes from the text of a response: the file name
// a Content-Disposition header gives, and the first line of a text answer.
// Plain logic, no Windows header.
#pragma once
#include <cstddef>
#include <string>

namespace svc {

// Longest first line kept from a text answer.
constexpr size_t kMaxAnswerLine = 1 << 20;

// The file name of a Content-Disposition value: what remains after removing
// every "filename=" (other text stays in the name). Empty, refused false:
// the header names nothing, the caller's path stays as it is. Empty, refused
// true: the name is not a plain file name by the one rule (core/FileName.h).
std::wstring DispositionFileName(const std::wstring& header, bool& refused);

// Adds one chunk of a text answer's body to the answer: only the first line
// is kept, without its line feed, and at most kMaxAnswerLine bytes of it.
// True once the answer is complete (its line feed came, or the limit was
// reached): the body need not be read further.
bool AddAnswerChunk(std::string& answer, const char* data, size_t size);

}  // namespace svc
