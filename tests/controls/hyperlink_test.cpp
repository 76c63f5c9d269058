// The hyperlink label: its address, its box around the text, its colours and
// what a click does, through the registry of the prefix to a stand-in browser
// or to the failure box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ControlsTestSupport.h"
#include "base/Resources.h"
#include "controls/ControlLayout.h"
#include "controls/HyperLink.h"
#include "lang/resource.h"
#include "tests/common/TestProcess.h"
#include "tests/shell/FakePrompt.h"

namespace {

// Holds up to 511 characters; longer text is cut.
std::wstring Text(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// The text colour the label asks its parent to paint with.
COLORREF PaintColour(const ReflectingParent& parent, HWND label) {
    HDC dc = GetDC(label);
    // A marker: if no handler sets a text colour, this one comes back instead of whatever the
    // device context held.
    SetTextColor(dc, RGB(1, 2, 3));
    // A static control asks its parent for colours in this way when it paints. ReflectingParent
    // hands the message back to the label, so the label's own answer is what gets measured.
    LRESULT brush =
        SendMessageW(parent.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label));
    // Read before ReleaseDC, after which the device context may no longer be used.
    COLORREF colour = GetTextColor(dc);
    ReleaseDC(label, dc);
    // Any brush but the hollow one gives CLR_INVALID, so a colour comparison also checks the
    // background.
    return brush == reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH)) ? colour : CLR_INVALID;
}

// A click as the system delivers it: the label tells its parent, which hands it back.
void Click(HWND label) {
    // The point lies near the corner, to stay inside a label that has shrunk to its text.
    // SendMessageW returns only after the handlers have run, so a test can check their effects
    // right after Click.
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

}  // namespace

TEST(HyperLink, BoxAroundTheTextKeepsTheAlignment) {
    using controls::Box;
    using controls::HorizontalAlign;
    // The label is 200 wide and 40 high. Centred text of width 50 starts at 10 + (200 - 50) / 2 =
    // 85, right-aligned text at 210 - 50 = 160. With centre set, a height of 16 starts at 20 + (40
    // - 16) / 2 = 32.
    const Box label{10, 20, 210, 60};
    struct Case {
        HorizontalAlign align;
        bool centre;
        int textWidth;
        Box fitted;
    } cases[] = {
        {HorizontalAlign::Left, false, 50, {10, 20, 60, 36}},
        {HorizontalAlign::Center, false, 50, {85, 20, 135, 36}},
        {HorizontalAlign::Right, false, 50, {160, 20, 210, 36}},
        {HorizontalAlign::Left, true, 50, {10, 32, 60, 48}},
        {HorizontalAlign::Right, false, 500, {10, 20, 210, 36}},  // never wider than the label
    };
    for (const Case& c : cases) {
        Box fitted = controls::FitToText(label, c.textWidth, 16, c.align, c.centre);
        EXPECT_EQ(c.fitted, fitted) << static_cast<int>(c.align) << " " << c.centre << " " << c.textWidth << ": "
                                    << fitted.left << "," << fitted.top << "," << fitted.right << "," << fitted.bottom;
    }
}

TEST(HyperLink, TakesItsAddressFromTheTextAndTheTextFromTheAddress) {
    ReflectingParent parent;
    // A hidden parent is enough, since the messages are sent straight to the windows.
    ASSERT_TRUE(parent.Open(false));
    HWND fromText = parent.AddChild(L"STATIC", L"http://127.0.0.1:1/guide", SS_CENTER, 201, 0, 0, 300, 40);
    HWND fromAddress = parent.AddChild(L"STATIC", L"", SS_LEFT, 202, 0, 50, 300, 40);
    CHyperLink first, second;
    // Set before Subclass, which then finds an address but no text; the first link has it the
    // other way round.
    second.SetAddress(L"http://127.0.0.1:1/other");
    ASSERT_TRUE(first.Subclass(fromText));
    ASSERT_TRUE(second.Subclass(fromAddress));

    EXPECT_EQ(L"http://127.0.0.1:1/guide", first.Address());
    EXPECT_EQ(L"http://127.0.0.1:1/other", Text(fromAddress));
    EXPECT_TRUE(GetWindowLongPtrW(fromText, GWL_STYLE) & SS_NOTIFY) << "clicks must reach the parent";
    // Shrunk to the text, still centred on the old box's middle.
    RECT box;
    GetWindowRect(fromText, &box);
    // GetWindowRect answers in screen coordinates, while the label was placed in the parent's. The
    // RECT is mapped as two points.
    MapWindowPoints(nullptr, parent.Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_LT(box.right - box.left, 300);
    // The old box ran from 0 to 300, so left + right was 300, twice its middle. An odd width may
    // shift the sum by one: 101 wide from 99 to 200 gives 299.
    EXPECT_LE(std::abs((box.left + box.right) - 300), 1);
    // Zeroed, so a failed GetObjectW shows up as a font without underline.
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(fromText, WM_GETFONT, 0, 0)), sizeof(font), &font);
    EXPECT_TRUE(font.lfUnderline);
}

TEST(HyperLink, ClickOpensTheAddressAndTheLinkTurnsVisited) {
    std::wstring recordFile = TempFile(L"lnk");
    PlantedBrowser browser(RecorderCommand(recordFile));
    ASSERT_TRUE(browser.IsPlanted());
    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(false));
    // The space in the address checks that the browser gets it as one argument and not as two.
    HWND label = parent.AddChild(L"STATIC", L"http://127.0.0.1:1/drivers?model=KT 204", SS_LEFT, 201, 0, 0, 300, 40);
    FakePrompt prompt;
    CHyperLink link(&prompt);
    ASSERT_TRUE(link.Subclass(label));
    EXPECT_EQ(CHyperLink::kLinkColour, PaintColour(parent, label));

    Click(label);
    // The browser is a separate process, so its record can appear well after Click has returned.
    BrowserRecord record = WaitForRecord(recordFile);
    ASSERT_TRUE(record.found) << "the stand-in browser wrote nothing";
    // The program, the record file and the address; a split address would give four.
    ASSERT_EQ(3u, record.args.size());
    EXPECT_EQ(L"http://127.0.0.1:1/drivers?model=KT 204", record.args[2]);
    EXPECT_EQ(SW_SHOW, record.show);
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(CHyperLink::kVisitedColour, PaintColour(parent, label));
    EXPECT_TRUE(prompt.shown.empty());
    DeleteFileW(recordFile.c_str());
}

TEST(HyperLink, FailedOpenBeepsAndSaysWhy) {
    // The association is complete but its program does not exist, so the failure comes from
    // starting it and not from the lookup.
    PlantedBrowser browser(L"\"" + TestFolder() + L"missing-browser.exe\" \"%1\"");
    ASSERT_TRUE(browser.IsPlanted());
    ReflectingParent parent;
    ASSERT_TRUE(parent.Open(false));
    HWND label = parent.AddChild(L"STATIC", L"http://127.0.0.1:1/", SS_LEFT, 201, 0, 0, 300, 40);
    FakePrompt prompt;
    CHyperLink link(&prompt);
    ASSERT_TRUE(link.Subclass(label));

    Click(label);
    // FakePrompt keeps the message in shown, so the box can be checked without anyone closing it.
    ASSERT_EQ(1u, prompt.shown.size());
    EXPECT_EQ(L"Unable to open hyperlink:\n\nThe specified file was not found.", prompt.shown[0].text);
    EXPECT_EQ(L"퀸다프린터204", prompt.shown[0].title);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), prompt.shown[0].type);
    // A failed open must leave the link unvisited, in both its state and its colour.
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(CHyperLink::kLinkColour, PaintColour(parent, label));
}
