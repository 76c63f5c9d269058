// The frame's reaction to a result code of the web service: a message (box
// or text for the wizard's page) and the decision to retry or give up.
#pragma once
#include <windows.h>

#include <string>

#include "base/Prompt.h"

// What the handler needs from its owner.
class IServiceErrorHost {
public:
    virtual ~IServiceErrorHost() = default;
    // The program update job, run for the two version codes.
    virtual void RunProgramUpdateJob() = 0;
    // Asks the service for a new user key; false when no service is at hand.
    virtual bool RequestUserKey(int& code, std::wstring& key) = 0;
    // Keeps a key the service handed out (settings block and registry).
    virtual void StoreUserKey(const std::wstring& key) = 0;
};

class CServiceErrorHandler {
public:
    CServiceErrorHandler(base::IUserPrompt& prompt, IServiceErrorHost& host) : m_prompt(prompt), m_host(host) {}

    // Message box form: kServiceRetry or kServiceGiveUp.
    int Report(HWND owner, int code);
    // Text form: most messages come back in text for the caller to show.
    int ReportText(HWND owner, int code, std::wstring& text);

    // Codes the table does not know make the caller retry silently; a key
    // request gives up after this many of them in a row.
    static constexpr int kMaxSilentKeyRetries = 3;

private:
    int Handle(HWND owner, int code, std::wstring* text);
    int FetchNewUserKey(HWND owner, std::wstring* text);
    int Show(HWND owner, UINT textId, UINT type);

    base::IUserPrompt& m_prompt;
    IServiceErrorHost& m_host;
    bool m_bFetchingKey = false;
};
