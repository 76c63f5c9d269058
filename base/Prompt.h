// User prompts (message boxes) behind a narrow interface, so that code which
// asks the user can be exercised with scripted answers.
#pragma once
#include <windows.h>

#include <string>

namespace base {

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // Same contract as MessageBox: type is MB_* flags, the result an ID* code.
    virtual int Show(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) = 0;
};

class CMessageBoxPrompt : public IUserPrompt {
public:
    int Show(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) override {
        return MessageBoxW(owner, text.c_str(), title.c_str(), type);
    }
};

}  // namespace base
