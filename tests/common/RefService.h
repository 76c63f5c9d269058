// The reference web service as the tests see it: the standard instance of the
// test run, or the one the environment names (KT204_REF_PORT,
// KT204_REF_ADMIN_PORT, KT204_REF_PROBE_HOST); its admin endpoint sets failure
// modes and scenarios and reads the log of the requests it received.
#pragma once
#include <windows.h>

#include <string>

namespace refsvc {
std::wstring MainUrl();
std::wstring UpdateUrl();
std::wstring ProbeHost();
std::string Admin(const wchar_t* method, const std::wstring& path, const std::string& body = std::string());
bool Available();
void Reset();
bool LoadScenario(const std::string& json);
void SetFailure(const std::string& json);
std::string Log(const std::wstring& page);
// A JSON string literal of a text.
std::string Quote(const std::wstring& text);
}  // namespace refsvc
