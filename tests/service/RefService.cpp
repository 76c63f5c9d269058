/*
 * Forwards the tests' calls to the shared refsvc helpers, points the product's registry settings
 * at a chosen service, and hashes files so that a download can be compared with the service's own
 * checksum.
 */
#include "RefService.h"

#include <wincrypt.h>

#include "tests/common/RefService.h"
#include "tests/common/RegTools.h"

#ifndef CALG_SHA_256
#define CALG_SHA_256 0x0000800c  // declared only for newer API levels
#endif

namespace ref {

std::string Admin(const wchar_t* method, const std::wstring& path, const std::string& body) {
    return refsvc::Admin(method, path, body);
}
bool Available() { return refsvc::Available(); }
void Reset() { refsvc::Reset(); }
void SetFailure(const std::string& json) { refsvc::SetFailure(json); }
// An empty page, the default, asks for the log without naming a page.
std::string Log(const std::wstring& page) { return page.empty() ? Admin(L"GET", L"/admin/log") : refsvc::Log(page); }

void PointSettingsAt(const wchar_t* baseUrl, const wchar_t* probeHost) {
    const wchar_t* key = L"SOFTWARE\\Varnelo\\KT204";
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"ServiceBaseUrl", baseUrl);
    // The update address is fixed; only the base address and the probe host come from the caller.
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"UpdateServiceBaseUrl", kUpdateBaseUrl);
    regtools::SetString(HKEY_LOCAL_MACHINE, key, L"ProbeHost", probeHost);
}

std::string Sha256OfFile(const std::wstring& path) {
    std::string hex;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return hex;
    // Both handles start at zero so that the cleanup at the end releases just what was acquired,
    // whichever step failed.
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
            // The high half goes first: a byte 0xC7 becomes "c7", and the 32 bytes give 64
            // characters.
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
