/*
 * Talks to a local web service over WinINet so that tests can steer it and read back what it saw.
 * Every control call goes through Admin, which opens a fresh session, sends one request and
 * returns the reply body, empty on failure. Ports and the probe host come from the environment at
 * each call, with built-in fallbacks.
 */
#include "RefService.h"

#include <wininet.h>

namespace {

std::wstring Environment(const wchar_t* name, const wchar_t* fallback) {
    wchar_t value[256] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 256);
    // The call returns 0 for an unset or empty variable and the needed size, 256 or more, when the
    // value does not fit; both cases take the fallback.
    return n > 0 && n < 256 ? std::wstring(value) : std::wstring(fallback);
}

std::string Narrow(const std::wstring& text) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and empty text gives an empty result.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

namespace refsvc {

std::wstring MainUrl() { return L"http://127.0.0.1:" + Environment(L"KT204_REF_PORT", L"8204") + L"/Server/"; }
std::wstring UpdateUrl() { return L"http://127.0.0.2:" + Environment(L"KT204_REF_PORT", L"8204") + L"/Server/"; }
std::wstring ProbeHost() { return Environment(L"KT204_REF_PROBE_HOST", L"127.0.0.3"); }

std::string Admin(const wchar_t* method, const std::wstring& path, const std::string& body) {
    std::string reply;
    INTERNET_PORT port = static_cast<INTERNET_PORT>(_wtoi(Environment(L"KT204_REF_ADMIN_PORT", L"8205").c_str()));
    HINTERNET session = InternetOpenW(L"KT204 tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session) return reply;
    HINTERNET connection = InternetConnectW(session, L"127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    // Bypasses the cache, so health and log replies come from the service itself.
    HINTERNET request = connection ? HttpOpenRequestW(connection, method, path.c_str(), nullptr, nullptr, nullptr,
                                                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                   : nullptr;
    const wchar_t* headers = L"Content-Type: application/json\r\n";
    // A header length of -1 lets WinINet measure the zero-terminated string.
    if (request && HttpSendRequestW(request, headers, static_cast<DWORD>(-1), const_cast<char*>(body.data()),
                                    static_cast<DWORD>(body.size()))) {
        char buffer[8192];
        DWORD got = 0;
        while (InternetReadFile(request, buffer, sizeof(buffer), &got) && got) reply.append(buffer, got);
    }
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return reply;
}

// Looks for the exact spelling, including the space after the colon. An unreachable service gives
// an empty reply and so false.
bool Available() { return Admin(L"GET", L"/admin/health").find("\"ok\": true") != std::string::npos; }

void Reset() {
    Admin(L"POST", L"/admin/reset");
    Admin(L"POST", L"/admin/failure/clear");
    Admin(L"POST", L"/admin/log/clear");
}

bool LoadScenario(const std::string& json) {
    return Admin(L"POST", L"/admin/scenario", json).find("\"ok\": true") != std::string::npos;
}

void SetFailure(const std::string& json) { Admin(L"POST", L"/admin/failure", json); }

std::string Log(const std::wstring& page) { return Admin(L"GET", L"/admin/log?page=" + page); }

std::string Quote(const std::wstring& text) {
    std::string out = "\"";
    // Escaping byte by byte is sound because the bytes of a multi-byte UTF-8 character are all
    // 0x80 or above, never a quote or backslash. The text a"b becomes "a\"b".
    for (char c : Narrow(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace refsvc
