// The signature check for real: WinVerifyTrust under Wine on files the build
// signed with a throw-away certificate, and on unsigned, altered and
// stranger-signed copies.
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "core/RegistryStore.h"
#include "tests/common/RegTools.h"
#include "updater/TrustCheck.h"

namespace {

TrustResult CheckFile(ITrustCheck& check, const wchar_t* name) {
    std::wstring path = FixtureFolder() + name;
    // Held as the update's staging holds a file it checks.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << Narrow(path);
    TrustResult result = check.Check(path, file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return result;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

TEST(SignatureCheck, OnlyAnIntactSignatureOfThePublisherPasses) {
    std::string publisher = FixtureText(L"publisher.txt");
    std::string stranger = FixtureText(L"stranger.txt");
    ASSERT_EQ(40u, publisher.size());
    ASSERT_NE(publisher, stranger);
    CAuthenticodeCheck check(upd::ParsePublishers(Wide(publisher)));
    struct {
        const wchar_t* file;
        TrustVerdict verdict;
        std::string signer;
    } cases[] = {
        {L"signed.exe", TrustVerdict::Trusted, publisher},
        {L"signed.dll", TrustVerdict::Trusted, publisher},
        {L"program-good\\KT204.exe", TrustVerdict::Trusted, publisher},  // signed by the archive script
        {L"unsigned.exe", TrustVerdict::Unsigned, ""},
        {L"altered.exe", TrustVerdict::BadSignature, ""},
        {L"stranger.exe", TrustVerdict::WrongPublisher, stranger},  // same subject, other certificate
        {L"KT204_3.2.1.txt", TrustVerdict::Unsigned, ""},
    };
    for (const auto& c : cases) {
        TrustResult result = CheckFile(check, c.file);
        EXPECT_EQ(TrustVerdictText(c.verdict), std::wstring(TrustVerdictText(result.verdict)))
            << Narrow(c.file) << " status " << std::hex << result.status;
        EXPECT_EQ(c.signer, Narrow(result.signer)) << Narrow(c.file);
    }
}

TEST(SignatureCheck, WithoutAPublisherNothingPasses) {
    CAuthenticodeCheck check({});
    EXPECT_EQ(TrustVerdict::WrongPublisher, CheckFile(check, L"signed.exe").verdict);
}

TEST(SignatureCheck, ThePublisherSettingNamesWhomToTrust) {
    regtools::SetString(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, KT204_PUBLISHER_SETTING,
                        Wide(FixtureText(L"stranger.txt")));
    CAuthenticodeCheck check(LoadPublishers());
    EXPECT_EQ(TrustVerdict::Trusted, CheckFile(check, L"stranger.exe").verdict);
    EXPECT_EQ(TrustVerdict::WrongPublisher, CheckFile(check, L"signed.exe").verdict);
    regtools::DeleteValue(HKEY_LOCAL_MACHINE, KT204_PRODUCT_KEY, KT204_PUBLISHER_SETTING);
}
