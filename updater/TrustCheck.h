// The check every program and library of an update must pass before it is
// installed: a valid Authenticode signature (WinVerifyTrust) made with the
// certificate of the publisher the settings name.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "UpdateLogic.h"

enum class TrustVerdict {
    Trusted,         // signed, intact, by a named publisher
    Unsigned,        // no signature
    BadSignature,    // altered after signing, or a signature Windows refuses
    WrongPublisher,  // a valid signature by someone else
    Unreadable,      // the file cannot be opened
};

const wchar_t* TrustVerdictText(TrustVerdict verdict);

struct TrustResult {
    TrustVerdict verdict = TrustVerdict::Unreadable;
    LONG status = 0;      // WinVerifyTrust's result, or the system error when unreadable
    std::wstring signer;  // thumbprint of the signing certificate, when there is one
};

class ITrustCheck {
public:
    virtual ~ITrustCheck() = default;
    // `file` is open for reading (others may read it; nobody may write,
    // rename or delete it) and `path` names it.
    virtual TrustResult Check(const std::wstring& path, HANDLE file) = 0;
};

class CAuthenticodeCheck : public ITrustCheck {
public:
    explicit CAuthenticodeCheck(std::vector<upd::Thumbprint> publishers) : m_publishers(std::move(publishers)) {}
    TrustResult Check(const std::wstring& path, HANDLE file) override;

private:
    std::vector<upd::Thumbprint> m_publishers;
};

// The publishers the update manager accepts: the setting "UpdatePublisher"
// of the product key, else the publisher the program was built for (none
// when it was built without a signing certificate: then nothing passes).
std::vector<upd::Thumbprint> LoadPublishers();

#define KT204_PUBLISHER_SETTING L"UpdatePublisher"
