/*
 * Compares Internet Explorer's four margins with the default and, if the user agrees, writes the
 * default back. CheckPageMargins drives the steps: read, compare, ask, reset. The registry holds
 * inches as text while the comparison works in millimetres, so both directions go through
 * RoundMargin. Reading and resetting each open the key for themselves.
 */
#include "PageMargins.h"

#include <cwchar>
#include <string>

#include "base/Resources.h"
#include "base/Scoped.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "WizardHost.h"

const wchar_t kPageSetupKey[] = L"Software\\Microsoft\\Internet Explorer\\PageSetup";
const wchar_t* const kPageMarginValues[PAGE_MARGIN_COUNT] = {L"margin_left", L"margin_top", L"margin_right",
                                                             L"margin_bottom"};

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
constexpr double kDefaultMillimetres = 19.05;
// Longest value text read, in characters.
constexpr DWORD kMaxValueChars = 255;

bool OpenPageSetup(base::CScopedKey& key) {
    // RegCreateKeyExW also opens an existing key, so a missing key is no failure; its values then
    // read as 0 and count as changed margins.
    return RegCreateKeyExW(HKEY_CURRENT_USER, kPageSetupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(),
                           nullptr) == ERROR_SUCCESS;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
    wchar_t buffer[kMaxValueChars + 1] = {};
    // The size leaves out the buffer's last character, which stays zero. A longer value makes the
    // query fail and reads as empty text.
    DWORD type = 0, size = kMaxValueChars * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return std::wstring();
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
    // Registry text need not end in a zero, so the length is bounded by the bytes read.
    return std::wstring(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
}

}  // namespace

double RoundMargin(double value) {
    std::wstring text = base::Format(L"%.6f", value);
    // 0.75 * 25.4 may differ from 19.05 in its last bits; the detour through "19.050000" yields
    // the same double as the literal, which the exact comparison in PageMarginsAreDefaults relies
    // on.
    return wcstod(text.c_str(), nullptr);
}

int ReadPageMargins(double millimetres[PAGE_MARGIN_COUNT]) {
    base::CScopedKey key;
    if (!OpenPageSetup(key)) return 0;
    for (int i = 0; i < PAGE_MARGIN_COUNT; ++i) {
        std::wstring text = ReadText(key.Get(), kPageMarginValues[i]);
        millimetres[i] = RoundMargin(wcstod(text.c_str(), nullptr) * kMillimetresPerInch);
    }
    return 1;
}

bool PageMarginsAreDefaults(const double millimetres[PAGE_MARGIN_COUNT]) {
    for (int i = 0; i < PAGE_MARGIN_COUNT; ++i)
        if (millimetres[i] != kDefaultMillimetres) return false;
    return true;
}

int ResetPageMargins() {
    base::CScopedKey key;
    if (!OpenPageSetup(key)) return 0;
    int result = 1;
    // A value that fails does not stop the loop: the others are still written, though the result
    // is 0.
    for (int i = 0; i < PAGE_MARGIN_COUNT; ++i) {
        std::wstring text = base::Format(L"%.6f", RoundMargin(kDefaultMillimetres * kInchesPerMillimetre));
        DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));  // with the terminating zero
        if (RegSetValueExW(key.Get(), kPageMarginValues[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           size) != ERROR_SUCCESS)
            result = 0;
    }
    return result;
}

int CheckPageMargins(IWizardView& view) {
    double millimetres[PAGE_MARGIN_COUNT];
    if (!ReadPageMargins(millimetres)) return 0;
    if (PageMarginsAreDefaults(millimetres)) return 1;
    if (view.Message(base::LoadText(IDS_MARGIN_RESET_ASK), MB_YESNO, IDNO) != IDYES) return 0;
    return ResetPageMargins();
}
