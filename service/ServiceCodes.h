// Result codes of the web service client.
#pragma once

enum ServiceResult {
    SVC_OK = 17020,
    SVC_TEXT_RECEIVED = 17021,
    SVC_FILE_RECEIVED = 17022,
    SVC_NETWORK_NOT_READY = 17023,
    SVC_SERVER_UNREACHABLE = 17024,
    SVC_CANCELLED = 17025,
    SVC_BAD_URL = 17026,
    SVC_THREAD_FAILED = 17027,
    SVC_NETWORK_ERROR = 17028,
    SVC_WRONG_VERSION = 17029,
    SVC_SERVER_ERROR = 17030,
    SVC_NO_FILE = 17031,
    SVC_NOT_NEW_VERSION = 17032,
    SVC_MUST_UPDATE = 17033,
    SVC_NEED_NOT_UPDATE = 17034,
    SVC_WRONG_USER_KEY = 17035,
    SVC_NO_DRIVER_INFO = 17036,
    SVC_OFFLINE = 17037,
    SVC_PROGRAM_ERROR = 17038,
};

// The update manager's transfer window reports an offline mode that cannot be
// left with this code; the main program's client gives the same number the
// meaning SVC_NO_DRIVER_INFO.
constexpr int SVC_UPDATE_OFFLINE = 17036;

// What a reporting routine tells its caller.
enum ServiceErrorAnswer {
    kServiceGiveUp = 1,
    kServiceRetry = 2,
};
