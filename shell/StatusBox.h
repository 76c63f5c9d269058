// A small modeless box with one centred line, shown while the system is checked.
#pragma once
#include <string>

#include "base/Window.h"

class CStatusBox : public base::CDialog {
public:
    CStatusBox();
    bool Open(HWND owner);
    void SetText(const std::wstring& text);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override {}
    void OnOK() override {}
};
