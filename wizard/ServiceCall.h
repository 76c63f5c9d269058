// The wizard's web service calls: a call is made again while the frame's
// service-error handler asks for it (a Yes to a network question, a renewed
// user key), on the user-interface thread through the sheet.
#pragma once
#include <string>

#include "KT204PropertySheet.h"
#include "service/ServiceCodes.h"

// A handler that keeps asking for repeats without end (a code it does not
// know) gives up after this many calls in a row.
constexpr int kMaxServiceCalls = 10;

// SVC_OK, or the code the handler gave up on (standard message shown).
template <typename Call>
int CallService(CKT204PropertySheet& sheet, Call call) {
    for (int calls = 1;; ++calls) {
        int code = call();
        if (code == SVC_OK || sheet.ServiceError(code) != 1 || calls >= kMaxServiceCalls) return code;
    }
}

// The same with the handler's text form: when it gives up, text holds the
// failure text to show on the page.
template <typename Call>
int CallServiceText(CKT204PropertySheet& sheet, std::wstring& text, Call call) {
    for (int calls = 1;; ++calls) {
        int code = call();
        if (code == SVC_OK || sheet.ServiceErrorText(code, text) != 1 || calls >= kMaxServiceCalls) return code;
    }
}
