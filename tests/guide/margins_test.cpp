// Internet Explorer's page margins: reading with the six-decimal rounding,
// the defaults, the question and the reset, against the prefix's registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/Resources.h"
#include "lang/resource.h"
#include "tests/common/RegTools.h"
#include "wizard/PageMargins.h"
#include "wizard/WizardHost.h"

namespace {

// A view that answers the margin question as told and records what it asked.
class QuestionRecorder : public IWizardView {
public:
    // The answer is fixed for the view's lifetime, so one view stands for one user's choice.
    explicit QuestionRecorder(int answer) : m_answer(answer) {}
    void SetItemText(int, int, const std::wstring&) override {}
    void ShowItem(int, int, bool) override {}
    void EnableItem(int, int, bool) override {}
    void PostState(WPARAM, LPARAM) override {}
    void SetActivePage(int) override {}
    // Texts and types grow together, so the same index in both belongs to the same question. An
    // empty list means that nothing was asked.
    int Message(const std::wstring& text, UINT type, int) override {
        texts.push_back(text);
        types.push_back(type);
        return m_answer;
    }
    void SetListRows(const std::vector<std::vector<std::wstring>>&) override {}
    void EndSheet(int) override {}
    void OpenProgram(const std::wstring&, const std::wstring&) override {}
    // There is no second thread here, so the work runs at once on the caller's and its own result
    // comes back.
    int RunOnUi(std::function<int()> work, int) override { return work(); }
    void SetFinishText(const std::wstring&) override {}

    std::vector<std::wstring> texts;
    std::vector<UINT> types;

private:
    int m_answer;
};

// Opens the key without creating it, so that asking does not itself make the key the test is
// looking for.
bool KeyExists() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPageSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value's type and size in bytes; false when it is missing.
bool ValueShape(const wchar_t* name, DWORD& type, DWORD& size) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPageSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    size = 0;
    // Without a data buffer the call reports just the type and the stored size, so a missing
    // terminating zero shows in the size.
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The whole key goes before and after each test, so values already on the machine cannot sway a
// result and planted ones do not stay behind.
class PageMargins : public testing::Test {
protected:
    void SetUp() override { regtools::DeleteTree(HKEY_CURRENT_USER, kPageSetupKey); }
    void TearDown() override { regtools::DeleteTree(HKEY_CURRENT_USER, kPageSetupKey); }
};

// Texts of left, top, right and bottom, separated by spaces; among the
// values "-" is a missing value and "#" a number (REG_DWORD) instead of a text.
struct MarginCase {
    // One row drives two runs from the same planted state: first the plain reading, then the check
    // with its question.
    const wchar_t* values;       // nullptr: no key at all
    const wchar_t* millimetres;  // as read
    // Also decides whether a question is expected: defaults ask nothing, anything else asks once.
    bool defaults;
    int answer;            // to the question, when asked
    // 1 when the margins were the defaults or have been reset, 0 when the user declined.
    int result;            // of the check
    const wchar_t* after;  // the texts afterwards; nullptr: the values stay
};

// All four are written even when a single margin was off.
const wchar_t kReset[] = L"0.750000 0.750000 0.750000 0.750000";

// Values are inches, readings millimetres rounded to six decimals. 0.74999999 * 25.4 is
// 19.049999746, which rounds to 19.05 and counts as the default; 0.7500004 * 25.4 is 19.05001016,
// which stays 19.05001 and does not. Text after the number, as in "0.75in", is ignored. In rows
// with the defaults the answer goes unused.
const MarginCase kCases[] = {
    {L"0.750000 0.750000 0.750000 0.750000", L"19.05 19.05 19.05 19.05", true, IDYES, 1, nullptr},
    {L"0.75 0.75 .75 0.75in", L"19.05 19.05 19.05 19.05", true, IDYES, 1, nullptr},
    {L"0.75 0.75000001 0.75 0.74999999", L"19.05 19.05 19.05 19.05", true, IDYES, 1, nullptr},  // rounded away
    {L"0.75 0.75 0.75 0.7500004", L"19.05 19.05 19.05 19.05001", false, IDYES, 1, kReset},  // off in the fifth decimal
    {L"0.750000 0.750000 0.500000 0.750000", L"19.05 19.05 12.7 19.05", false, IDYES, 1, kReset},
    {L"0.750000 0.750000 0.500000 0.750000", L"19.05 19.05 12.7 19.05", false, IDNO, 0, nullptr},
    {L"abc 0.75 0.75 0.75", L"0 19.05 19.05 19.05", false, IDYES, 1, kReset},  // no number
    {L"0.75 # 0.75 0.75", L"19.05 0 19.05 19.05", false, IDYES, 1, kReset},    // no text
    {L"0.75 0.75 - 0.75", L"19.05 19.05 0 19.05", false, IDYES, 1, kReset},    // missing
    {nullptr, L"0 0 0 0", false, IDYES, 1, kReset},                            // no key: it is made
};

std::vector<std::wstring> Split(const wchar_t* texts) {
    std::vector<std::wstring> parts;
    std::wstring rest = texts;
    // The part is stored in the body before the step erases it together with its space. The last
    // part has no space after it and is added after the loop; two spaces in a row would give an
    // empty part.
    for (size_t space; (space = rest.find(L' ')) != std::wstring::npos; rest.erase(0, space + 1))
        parts.push_back(rest.substr(0, space));
    parts.push_back(rest);
    return parts;
}

void Plant(const MarginCase& c) {
    // Starts from nothing, since the run before may have created the key or reset its values.
    regtools::DeleteTree(HKEY_CURRENT_USER, kPageSetupKey);
    if (!c.values) return;
    // Makes the key exist even when margins are left out, and later shows that a reset touches
    // nothing but the margins.
    ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kPageSetupKey, L"marker", L"planted"));
    std::vector<std::wstring> values = Split(c.values);
    // The loop below indexes by margin, so a row with too few texts has to stop here.
    ASSERT_EQ(static_cast<size_t>(PAGE_MARGIN_COUNT), values.size());
    for (int i = 0; i < PAGE_MARGIN_COUNT; ++i) {
        if (values[i] == L"-") continue;
        if (values[i] == L"#")
            ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kPageSetupKey, kPageMarginValues[i], 1));
        else
            ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kPageSetupKey, kPageMarginValues[i], values[i]));
    }
}

}  // namespace

TEST_F(PageMargins, RoundingKeepsSixDecimals) {
    // Exact comparison of doubles is meant: the rounded product has to be the very number that the
    // literal gives, because the tests of the defaults compare the same way.
    EXPECT_EQ(19.05, RoundMargin(0.75 * 25.4));
    // The way back, from millimetres to inches; the factor is 1 / 25.4.
    EXPECT_EQ(0.75, RoundMargin(19.05 * 0.03937007874015748));
    EXPECT_EQ(12.7, RoundMargin(0.5 * 25.4));
    // Rounds to nearest: 1.0000006 is 1000000.6 millionths and goes up to 1000001, while 1.0000004
    // on the next line goes down to 1000000.
    EXPECT_EQ(1.000001, RoundMargin(1.0000006));
    EXPECT_EQ(1.0, RoundMargin(1.0000004));
}

TEST_F(PageMargins, ReadTheDefaultsTheQuestionAndTheReset) {
    for (const MarginCase& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.values ? c.values : L"(no key)")));
        ASSERT_NO_FATAL_FAILURE(Plant(c));
        // No row expects -1, so a margin that the reading leaves unset fails the comparison.
        double millimetres[PAGE_MARGIN_COUNT] = {-1, -1, -1, -1};
        ASSERT_EQ(1, ReadPageMargins(millimetres));
        EXPECT_TRUE(KeyExists()) << "the key is made when it is missing";
        std::vector<std::wstring> expected = Split(c.millimetres);
        for (int i = 0; i < PAGE_MARGIN_COUNT; ++i)
            EXPECT_EQ(wcstod(expected[i].c_str(), nullptr), millimetres[i]) << i;
        EXPECT_EQ(c.defaults, PageMarginsAreDefaults(millimetres));

        // Planted again because the reading above creates a missing key; the check has to meet the
        // row's own state.
        ASSERT_NO_FATAL_FAILURE(Plant(c));
        QuestionRecorder view(c.answer);
        EXPECT_EQ(c.result, CheckPageMargins(view));
        if (c.defaults) {
            EXPECT_TRUE(view.texts.empty()) << "no question when the margins are the defaults";
        } else {
            // Has to stop the test here, as the next lines index the first question.
            ASSERT_EQ(1u, view.texts.size());
            EXPECT_EQ(base::LoadText(IDS_MARGIN_RESET_ASK), view.texts[0]);
            // The literal pins the Korean wording itself; the line above would pass with any text
            // in the resource.
            EXPECT_EQ(L"Internet Explorer의 페이지 여백을 기본 값으로 바꾸시겠습니까?", view.texts[0]);
            EXPECT_EQ(static_cast<UINT>(MB_YESNO), view.types[0]);
        }
        // The row without a key has no values to split, but it does have texts for afterwards, so
        // Split is not given a null pointer.
        std::vector<std::wstring> after = Split(c.after ? c.after : c.values);
        for (int i = 0; i < PAGE_MARGIN_COUNT; ++i) {
            // GetString reports a number as missing too, so an untouched "#" and an untouched "-"
            // look the same here.
            std::wstring text = after[i] == L"-" || after[i] == L"#" ? L"(missing)" : after[i];
            EXPECT_EQ(text, regtools::GetString(HKEY_CURRENT_USER, kPageSetupKey, kPageMarginValues[i])) << i;
        }
        if (c.values) {
            EXPECT_EQ(L"planted", regtools::GetString(HKEY_CURRENT_USER, kPageSetupKey, L"marker"))
                << "the key's other values stay";
        }
    }
}

TEST_F(PageMargins, ResetWritesSixDecimalTextsWithTheirTerminatingZero) {
    // Two ways to be wrong, another text and a value of another type, while the top and right
    // margins do not exist at all. The reset has to bring all four to the same form.
    ASSERT_TRUE(regtools::SetString(HKEY_CURRENT_USER, kPageSetupKey, L"margin_left", L"1.000000"));
    ASSERT_TRUE(regtools::SetNumber(HKEY_CURRENT_USER, kPageSetupKey, L"margin_bottom", 3));
    ASSERT_EQ(1, ResetPageMargins());
    for (const wchar_t* name : kPageMarginValues) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        DWORD type = 0, size = 0;
        ASSERT_TRUE(ValueShape(name, type, size));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        // Eight characters and the zero make 9 * 2 = 18 bytes; a size of 16 would mean a text
        // stored without its end.
        EXPECT_EQ((8u + 1u) * sizeof(wchar_t), size) << "\"0.750000\" and its terminating zero";
        EXPECT_EQ(L"0.750000", regtools::GetString(HKEY_CURRENT_USER, kPageSetupKey, name));
    }
    double millimetres[PAGE_MARGIN_COUNT];
    // Closes the circle: what the reset writes has to read back as 19.05 for each margin and pass
    // as the defaults, or the user would be asked again.
    ASSERT_EQ(1, ReadPageMargins(millimetres));
    EXPECT_TRUE(PageMarginsAreDefaults(millimetres));
}
