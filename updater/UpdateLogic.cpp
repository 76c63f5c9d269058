/*
 * Turns the update's raw inputs, such as a command line, a download result, a file's name and
 * first bytes or a publisher setting, into decisions and values for the code that runs the update.
 * The functions keep no state between calls, so they can be used in any order. Thumbprints are
 * parsed from hex text into bytes and written back as text in the same digit order.
 */
#include "UpdateLogic.h"

#include <algorithm>

#include "updater/lang/UpdateResource.h"

namespace upd {

namespace {

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Extensions of files that run or load as code.
const wchar_t* const kCodeExtensions[] = {
    L"exe", L"dll", L"sys", L"ocx", L"cpl", L"drv", L"ime", L"scr", L"com", L"pif",
    L"ax",  L"acm", L"tsp", L"mui", L"efi", L"msi", L"msp", L"bat", L"cmd", L"vbs",
    L"vbe", L"js",  L"jse", L"wsf", L"wsh", L"hta", L"ps1", L"jar", L"msc",
};

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

bool VersionFromCommandLine(std::wstring_view commandLine, std::wstring& version) {
    if (commandLine.find(kCommandMarker) == std::wstring_view::npos) return false;
    // The marker has 12 characters, so the version starts at index 13: "UPDATE204_OK 1.05" gives
    // "1.05". A line that ends at the marker still succeeds, with an empty version.
    size_t start = kCommandMarker.size() + 1;
    version = start < commandLine.size() ? std::wstring(commandLine.substr(start)) : std::wstring();
    return true;
}

unsigned MessageForResult(int result) {
    switch (result) {
    case SVC_NETWORK_NOT_READY: return UPD_IDS_NETWORK_NOT_READY;
    case SVC_SERVER_UNREACHABLE: return UPD_IDS_SERVER_UNREACHABLE;
    case SVC_BAD_URL: return UPD_IDS_BAD_URL;
    case SVC_THREAD_FAILED: return UPD_IDS_THREAD_FAILED;
    case SVC_NETWORK_ERROR: return UPD_IDS_NETWORK_ERROR;
    case SVC_SERVER_ERROR: return UPD_IDS_SERVER_ERROR;
    case SVC_NO_FILE: return UPD_IDS_NO_FILE;
    case kUpdateOfflineResult: return UPD_IDS_OFFLINE;
    default: return 0;
    }
}

bool NeedsSignature(std::wstring_view fileName, const unsigned char* head, size_t headSize) {
    // The content is tested first, so a program image under a name such as readme.txt still needs
    // a signature. With fewer than two bytes the name alone decides.
    if (headSize >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
    size_t slash = fileName.find_last_of(L"\\/");
    std::wstring_view base = slash == std::wstring_view::npos ? fileName : fileName.substr(slash + 1);
    // Windows ignores trailing dots and spaces when it opens a name.
    while (!base.empty() && (base.back() == L'.' || base.back() == L' ')) base.remove_suffix(1);
    // The dot is sought after the last slash only, so the folder in v1.2\readme gives no
    // extension.
    size_t dot = base.find_last_of(L'.');
    if (dot == std::wstring_view::npos) return false;
    std::wstring extension;
    for (wchar_t c : base.substr(dot + 1)) extension += LowerAscii(c);
    return std::any_of(std::begin(kCodeExtensions), std::end(kCodeExtensions),
                       [&](const wchar_t* code) { return extension == code; });
}

std::vector<Thumbprint> ParsePublishers(std::wstring_view setting, int* bad) {
    std::vector<Thumbprint> result;
    if (bad) *bad = 0;
    size_t start = 0;
    // The <= gives the text after a final separator its own pass; end then equals the size, and
    // start moves past it, which stops the loop.
    while (start <= setting.size()) {
        size_t end = setting.find_first_of(L";,", start);
        if (end == std::wstring_view::npos) end = setting.size();
        std::wstring_view part = setting.substr(start, end - start);
        std::vector<int> digits;
        bool valid = true, any = false;
        for (wchar_t c : part) {
            if (c == L' ' || c == L':' || c == L'\t') continue;
            any = true;
            int v = HexValue(c);
            if (v < 0) valid = false;
            digits.push_back(v);
        }
        // Blank parts, as between two separators in a row, are neither kept nor counted as bad.
        if (any) {
            if (valid && digits.size() == 40) {
                Thumbprint t{};
                // Two digits make one byte, the high one first: A3 becomes 10 * 16 + 3 = 163.
                for (size_t i = 0; i < t.size(); ++i)
                    t[i] = static_cast<uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
                result.push_back(t);
            } else if (bad) {
                ++*bad;
            }
        }
        start = end + 1;
    }
    return result;
}

std::wstring ThumbprintText(const Thumbprint& thumbprint) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (uint8_t b : thumbprint) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace upd
