/*
 * Decides whether a file carries a valid Authenticode signature made with one of a given list of
 * certificates. Check lets WinVerifyTrust judge the signature and its chain, reads the signer's
 * SHA-1 thumbprint from the state that call leaves open, and looks it up in the list.
 * LoadPublishers builds such a list from the registry setting or from the built-in text.
 */
#include "TrustCheck.h"

#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <algorithm>

#include "core/RegistryStore.h"

#ifndef KT204_UPDATE_PUBLISHER
#define KT204_UPDATE_PUBLISHER L""
#endif

namespace {

// The thumbprint of the certificate that made the signature WinVerifyTrust
// has just checked; false when there is none.
bool SignerThumbprint(HANDLE state, upd::Thumbprint& thumbprint) {
    CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
    if (!data) return false;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
    if (!signer) return false;
    CRYPT_PROVIDER_CERT* cert = WTHelperGetProvCertFromChain(signer, 0);
    if (!cert || !cert->pCert) return false;
    // The size goes in as the buffer's capacity and comes back as the bytes written; anything but
    // a full 20-byte hash counts as no signer.
    DWORD size = static_cast<DWORD>(thumbprint.size());
    return CertGetCertificateContextProperty(cert->pCert, CERT_SHA1_HASH_PROP_ID, thumbprint.data(), &size) &&
           size == thumbprint.size();
}

}  // namespace

const wchar_t* TrustVerdictText(TrustVerdict verdict) {
    switch (verdict) {
    case TrustVerdict::Trusted: return L"trusted";
    case TrustVerdict::Unsigned: return L"not signed";
    case TrustVerdict::BadSignature: return L"signature not valid";
    case TrustVerdict::WrongPublisher: return L"signed by another publisher";
    case TrustVerdict::Unreadable: return L"cannot be read";
    }
    return L"?";
}

TrustResult CAuthenticodeCheck::Check(const std::wstring& path, HANDLE file) {
    TrustResult result;
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    result.status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    upd::Thumbprint signer{};
    // The close call below frees the provider data, so the thumbprint must be copied out before
    // it. The close is made after a failed check too, and its return value is dropped so that
    // result.status keeps the verification's answer.
    bool haveSigner = result.status == ERROR_SUCCESS && SignerThumbprint(data.hWVTStateData, signer);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    if (result.status == TRUST_E_NOSIGNATURE || result.status == TRUST_E_SUBJECT_FORM_UNKNOWN ||
        result.status == TRUST_E_PROVIDER_UNKNOWN) {
        result.verdict = TrustVerdict::Unsigned;
        return result;
    }
    // A signature that verifies but yields no thumbprint is refused as well, since its publisher
    // cannot be compared.
    if (result.status != ERROR_SUCCESS || !haveSigner) {
        result.verdict = TrustVerdict::BadSignature;
        return result;
    }
    // Windows has checked the chain up to a trusted root; the publisher is
    // the one certificate this program trusts for its updates.
    result.signer = upd::ThumbprintText(signer);
    bool named = std::find(m_publishers.begin(), m_publishers.end(), signer) != m_publishers.end();
    result.verdict = named ? TrustVerdict::Trusted : TrustVerdict::WrongPublisher;
    return result;
}

std::vector<upd::Thumbprint> LoadPublishers() {
    std::wstring setting;
    // An empty stored value counts as absent. Any other value replaces the built-in text instead
    // of adding to it, even when no part of it parses.
    if (!CRegistryStore().ReadString(KT204_PUBLISHER_SETTING, setting) || setting.empty())
        setting = KT204_UPDATE_PUBLISHER;
    return upd::ParsePublishers(setting);
}
