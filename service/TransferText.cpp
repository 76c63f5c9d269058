/*
 * Plain string steps on a response: one function turns a header value into a bare file name, the
 * other gathers body chunks, in order, into a first line.
 */
#include "TransferText.h"

#include <cstring>
#include <string_view>

#include "core/FileName.h"

namespace svc {

std::wstring DispositionFileName(const std::wstring& header, bool& refused) {
    refused = false;
    std::wstring name = header;
    const std::wstring key = L"filename=";
    // Each search starts at the front again, so a key that a removal joins together goes too:
    // "filefilename=name=a.exe" becomes "filename=a.exe", then "a.exe".
    for (size_t at; (at = name.find(key)) != std::wstring::npos;) name.erase(at, key.size());
    if (name.empty()) return name;
    // The name comes from the server: it may only name a file inside the
    // destination folder.
    if (!names::IsPlainFileName(name)) {
        refused = true;
        return std::wstring();
    }
    return name;
}

bool AddAnswerChunk(std::string& answer, const char* data, size_t size) {
    if (answer.size() >= kMaxAnswerLine) return true;
    const void* found = size ? std::memchr(data, '\n', size) : nullptr;
    size_t take = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
    if (take > kMaxAnswerLine - answer.size()) take = kMaxAnswerLine - answer.size();
    answer.append(data, take);
    return found != nullptr || answer.size() >= kMaxAnswerLine;
}

}  // namespace svc
