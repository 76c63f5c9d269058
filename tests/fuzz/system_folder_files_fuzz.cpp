// An archive entry's name (UTF-16 as decoded) and which folder the installer
// and the update manager send it to: only whole listed names reach the system
// folder, whatever their case.
#include "FuzzSupport.h"
#include "setup/SystemFolderFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring name = fuzz::WideFromUtf16(fuzz::Bytes(data, size));
    std::wstring upper(name), lower(name);
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    for (wchar_t& c : lower)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    for (SetupProgram program : {SetupProgram::Installer, SetupProgram::UpdateManager}) {
        SystemFolderRule rule = SystemFolderRuleFor(program, name);
        FUZZ_CHECK(SystemFolderRuleFor(program, upper) == rule && SystemFolderRuleFor(program, lower) == rule);
        if (rule != SystemFolderRule::DefaultFolder) {
            FUZZ_CHECK(name.find_first_of(L"\\/:") == std::wstring::npos);
            FUZZ_CHECK(SystemFolderRuleFor(program, L"sub\\" + name) == SystemFolderRule::DefaultFolder);
        }
    }
    // What the update manager sends to the system folder, the installer does too.
    if (SystemFolderRuleFor(SetupProgram::UpdateManager, name) == SystemFolderRule::Always)
        FUZZ_CHECK(SystemFolderRuleFor(SetupProgram::Installer, name) == SystemFolderRule::Always);
    return 0;
}
