/*
 * Runs a shell command on the Unix side of Wine and collects its result through two temporary
 * files, one for the output and one for the exit code. TestNet builds the script, starts it, polls
 * for the exit-code file and then reads both. Without the two environment variables nothing is
 * started.
 */
#include "TestNet.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestProcess.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ReadAll(const std::wstring& path) {
    // Binary mode keeps line ends as written; a file that cannot be opened gives an empty string.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    // Keeps only the low byte of each character, so the paths passed in must be ASCII.
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

}  // namespace

bool TestNetAvailable() { return !Env("KT204_TESTNET").empty() && !Env("KT204_TESTNET_TOOL").empty(); }

int TestNet(const std::string& command, const std::string& args, std::string* output) {
    if (!TestNetAvailable()) return -1;
    std::wstring base = TempFile(L"net");
    std::wstring outFile = base + L".out", codeFile = base + L".rc";
    std::string unixOut = Narrow(UnixPath(outFile)), unixCode = Narrow(UnixPath(codeFile));
    if (unixOut.empty() || unixCode.empty()) return -1;
    // Wine cannot wait for a Unix process: the exit code is written under
    // another name and renamed, so its file appears whole once the command
    // has ended.
    std::string script = "bash '" + Env("KT204_TESTNET_TOOL") + "' " + command + " '" + Env("KT204_TESTNET") + "' " +
                         args + " >'" + unixOut + "' 2>&1; echo $? >'" + unixCode + ".part' && mv '" + unixCode +
                         ".part' '" + unixCode + "'";
    // The whole script sits in double quotes here, which is why its own quotes are single ones.
    std::wstring line = L"/bin/sh -c \"";
    for (char c : script) line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    line += L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // 1200 rounds of 100 ms make the two minutes.
    for (int i = 0; i < 1200 && GetFileAttributesW(codeFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    // The loop ends for either reason, so the file is checked once more to tell them apart.
    if (GetFileAttributesW(codeFile.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
    int code = std::atoi(ReadAll(codeFile).c_str());
    if (output) *output = ReadAll(outFile);
    std::printf("[ testnet %s %s: %d ]\n", command.c_str(), args.c_str(), code);
    DeleteFileW(codeFile.c_str());
    DeleteFileW(outFile.c_str());
    return code;
}
