#include "RefService.h"

#include <wincrypt.h>
#include <wininet.h>

#include "tests/common/RegTools.h"

#ifndef CALG_SHA_256
#define CALG_SHA_256 0x0000800c  // declared only for newer API levels
#endif

namespace ref {

std::string Admin(const wchar_t* method, const std::wstring& path, const std::string& body) {
    std::string reply;
    HINTERNET session = InternetOpenW(L"KT204 tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session) return reply;
    HINTERNET connection = InternetConnectW(session, L"127.0.0.1", 8205, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = connection ? HttpOpenRequestW(connection, method, path.c_str(), nullptr, nullptr,
                                                      nullptr, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                   : nullptr;
    const wchar_t* headers = L"Content-Type: application/json\r\n";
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

bool Available() { return Admin(L"GET", L"/admin/health").find("\"ok\": true") != std::string::npos; }
void Reset() { Admin(L"POST", L"/admin/reset"); Admin(L"POST", L"/admin/log/clear"); Admin(L"POST", L"/admin/failure/clear"); }
void SetFailure(const std::string& json) { Admin(L"POST", L"/admin/failure", json); }
std::string Log(const std::wstring& page) {
    return Admin(L"GET", page.empty() ? L"/admin/log" : L"/admin/log?page=" + page);
}

void PointSettingsAt(const wchar_t* baseUrl, const wchar_t* probeHost) {
    const wchar_t* key = L"SOFTWARE\\Varnelo\\KT204";
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"ServiceBaseUrl", baseUrl);
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"UpdateServiceBaseUrl", kUpdateBaseUrl);
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"ProbeHost", probeHost);
}

std::string Sha256OfFile(const std::wstring& path) {
    std::string hex;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return hex;
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        BYTE buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) CryptHashData(hash, buffer, got, 0);
        BYTE digest[32];
        DWORD size = sizeof(digest);
        if (CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
            static const char digits[] = "0123456789abcdef";
            for (DWORD i = 0; i < size; ++i) {
                hex += digits[digest[i] >> 4];
                hex += digits[digest[i] & 15];
            }
        }
    }
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
    CloseHandle(file);
    return hex;
}

}  // namespace ref
