// A prompt that records what would have been shown and answers from a script.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "base/Prompt.h"

class FakePrompt : public base::IUserPrompt {
public:
    struct Shown {
        std::wstring text, title;
        UINT type;
    };
    int Show(HWND, const std::wstring& text, const std::wstring& title, UINT type) override {
        shown.push_back({text, title, type});
        if (answers.empty()) return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Shown> shown;
    std::deque<int> answers;
};
