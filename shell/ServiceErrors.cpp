#include "ServiceErrors.h"

#include "service/ServiceCodes.h"
#include "base/Resources.h"
#include "lang/resource.h"

int CServiceErrorHandler::Report(HWND owner, int code) { return Handle(owner, code, nullptr); }

int CServiceErrorHandler::ReportText(HWND owner, int code, std::wstring& text) { return Handle(owner, code, &text); }

int CServiceErrorHandler::Show(HWND owner, UINT textId, UINT type) {
    return m_prompt.Show(owner, base::LoadText(textId), base::LoadText(IDS_PRODUCT_NAME), type);
}

int CServiceErrorHandler::Handle(HWND owner, int code, std::wstring* text) {
    // A plain message: shown in a box, or handed back as text.
    auto tell = [&](UINT id, UINT type) {
        if (text)
            *text = base::LoadText(id);
        else
            Show(owner, id, type);
        return kServiceGiveUp;
    };
    // A yes/no question: yes retries; no gives up, with a text in text form.
    auto ask = [&](UINT question, UINT noText) {
        if (Show(owner, question, MB_YESNO | MB_ICONQUESTION) == IDYES) return kServiceRetry;
        if (text) *text = base::LoadText(noText);
        return kServiceGiveUp;
    };

    switch (code) {
    case SVC_NETWORK_NOT_READY: return ask(IDS_NETWORK_NOT_READY_ASK, IDS_NETWORK_NOT_READY_FAILED);
    case SVC_SERVER_UNREACHABLE: return tell(IDS_SERVER_UNREACHABLE, MB_OK | MB_ICONERROR);
    case SVC_CANCELLED: return tell(IDS_CANCELLED, MB_OK);
    case SVC_BAD_URL: return tell(IDS_BAD_URL, MB_OK);
    case SVC_THREAD_FAILED: return tell(IDS_THREAD_FAILED, MB_OK);
    case SVC_NETWORK_ERROR: return tell(IDS_NETWORK_ERROR, MB_OK);
    case SVC_WRONG_VERSION:
    case SVC_MUST_UPDATE: m_host.RunProgramUpdateJob(); return tell(IDS_MUST_UPDATE, MB_OK);
    case SVC_SERVER_ERROR: return tell(IDS_SERVER_ERROR, MB_OK);
    case SVC_NO_FILE: return tell(IDS_NO_FILE, MB_OK);
    case SVC_WRONG_USER_KEY: return FetchNewUserKey(owner, text);
    case SVC_NO_DRIVER_INFO: return tell(IDS_NO_DRIVER_INFO, MB_OK);
    case SVC_OFFLINE: return ask(IDS_OFFLINE_ASK, IDS_OFFLINE_FAILED);
    case SVC_PROGRAM_ERROR:
        Show(owner, IDS_PROGRAM_ERROR, MB_OK);
        if (text) *text = base::LoadText(IDS_PROGRAM_ERROR_FAILED);
        return kServiceGiveUp;
    default: return kServiceRetry;
    }
}

int CServiceErrorHandler::FetchNewUserKey(HWND owner, std::wstring* text) {
    // The key request itself answering "wrong user key" must not start a
    // second request inside the first.
    if (m_bFetchingKey) return kServiceGiveUp;
    m_bFetchingKey = true;
    int result = kServiceGiveUp;
    int silentRetries = 0;
    for (;;) {
        int code = 0;
        std::wstring key;
        if (!m_host.RequestUserKey(code, key)) break;
        if (code == SVC_OK) {
            m_host.StoreUserKey(key);
            result = kServiceRetry;
            break;
        }
        if (Handle(owner, code, text) != kServiceRetry) break;
        // Retries the user asked for go on; a broken answer does not loop forever.
        bool asked = code == SVC_NETWORK_NOT_READY || code == SVC_OFFLINE;
        silentRetries = asked ? 0 : silentRetries + 1;
        if (silentRetries >= kMaxSilentKeyRetries) break;
    }
    m_bFetchingKey = false;
    return result;
}
