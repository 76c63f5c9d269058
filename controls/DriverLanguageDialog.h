// The small modal dialog in which the user picks the language of the printer
// driver to install (dialog 171 of the language module).
#pragma once
#include <string>
#include <vector>

#include "base/Prompt.h"
#include "base/Window.h"

class CDriverLanguageDialog : public base::CDialog {
public:
    // prompt: where the "pick one first" message goes (nullptr: a real message box).
    explicit CDriverLanguageDialog(base::IUserPrompt* prompt = nullptr);

    // mode 1: the driver is not installed, 2: reinstallation, 3: a new driver
    // was found; the text above the list names the driver (other modes: no
    // text). Returns the index of the chosen entry, or -1 when cancelled.
    int Run(HWND parent, const std::wstring& driverName, int mode, const std::vector<std::wstring>& entries);

    // The text above the list for a mode, with the driver name filled in.
    static std::wstring ModeText(int mode, const std::wstring& driverName);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { End(-1); }

private:
    base::IUserPrompt* m_pPrompt;
    base::CMessageBoxPrompt m_messageBox;
    std::wstring m_strDriverName;
    int m_nMode = 0;
    const std::vector<std::wstring>* m_pEntries = nullptr;
};
