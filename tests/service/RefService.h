// The reference web service as the tests see it: its addresses, and its admin
// endpoint for failure modes and the log of requests it received.
#pragma once
#include <windows.h>

#include <string>

namespace ref {

constexpr wchar_t kBaseUrl[] = L"http://127.0.0.1:8204/Server/";
constexpr wchar_t kUpdateBaseUrl[] = L"http://127.0.0.2:8204/Server/";
constexpr wchar_t kFilesUrl[] = L"http://127.0.0.1:8204/files/";
constexpr wchar_t kProbeHost[] = L"127.0.0.3";      // answers on port 80
constexpr wchar_t kDeadProbeHost[] = L"127.0.0.4";  // nothing listens
constexpr wchar_t kDeadBaseUrl[] = L"http://127.0.0.1:1/Server/";

// HTTP to the admin endpoint; the reply body (JSON), empty on failure.
std::string Admin(const wchar_t* method, const std::wstring& path, const std::string& body = std::string());
bool Available();
void Reset();  // scenario reloaded, failure modes and log cleared
void SetFailure(const std::string& json);
std::string Log(const std::wstring& page = std::wstring());
// Writes the three service settings of the product key.
void PointSettingsAt(const wchar_t* baseUrl, const wchar_t* probeHost);
// SHA-256 of a file, lower-case hex.
std::string Sha256OfFile(const std::wstring& path);

}  // namespace ref
