// The support requests of the search and the device match. When the
// service cannot be reached and the user gives up repeating (No to the
// network question, or the repeat limit), the wizard goes on with the
// answers it remembers, if it remembers any; from then on it asks the
// remembered answers only.
#pragma once
#include <string>

#include "KT204PropertySheet.h"
#include "ServiceCall.h"

enum SupportOutcome {
    SUPPORT_ANSWERED,        // the service, or a remembered answer, answered
    SUPPORT_NOT_REMEMBERED,  // working offline, and nothing is remembered for it
    SUPPORT_GAVE_UP,         // the handler gave up (failure text in the text form)
};

inline bool IsNoServiceCode(int code) { return code == SVC_NETWORK_NOT_READY || code == SVC_SERVER_UNREACHABLE; }

// failure: nullptr for the message-box form of the handler, else the text form.
template <typename Call>
SupportOutcome AskSupport(CKT204PropertySheet& sheet, std::wstring* failure, Call call) {
    COfflineService& offline = sheet.m_offline;
    if (!offline.Replaying()) {
        int code = failure ? CallServiceText(sheet, *failure, call) : CallService(sheet, call);
        if (code == SVC_OK) return SUPPORT_ANSWERED;
        if (!IsNoServiceCode(code) || !offline.m_answers.StartReplay()) return SUPPORT_GAVE_UP;
    }
    return call() == SVC_OK ? SUPPORT_ANSWERED : SUPPORT_NOT_REMEMBERED;
}
