/*
 * Exercises CTray through its window handle and its replaceable notification-area function. Some
 * tests keep the default function; others use ScopedNotify to put in a stub that fails with a
 * chosen error, or Area, which keeps the icons in g_area. Messages go straight to the tray's
 * window with SendMessageW, so the handler has finished when the next check runs and no real timer
 * or mouse is needed. CTray::s_notifyIcon, g_area and g_now outlive a single test, so the pointer
 * is restored at scope end, and g_area and g_now are set before use.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "base/Resources.h"
#include "lang/resource.h"
#include "shell/Tray.h"

namespace {

struct Target : ITrayTarget {
    void OnTrayNotification(WPARAM id, LPARAM mouse) override {
        ++calls;
        lastId = id;
        lastMouse = mouse;
    }
    // The count shows that a notification was held back: it stays as it was, while the last id and
    // mouse message alone could not tell.
    int calls = 0;
    WPARAM lastId = 0;
    LPARAM lastMouse = 0;
};

// Replaces the notification-area call for one test.
class ScopedNotify {
public:
    // The old pointer is saved before the body replaces it. The tests declare this object before
    // their CTray, so the tray is destroyed first, while the replacement is still in place.
    explicit ScopedNotify(CTray::NotifyIconFn fn) : m_saved(CTray::s_notifyIcon) { CTray::s_notifyIcon = fn; }
    ~ScopedNotify() { CTray::s_notifyIcon = m_saved; }

private:
    CTray::NotifyIconFn m_saved;
};

// The shell can report a timeout although it goes on to add the icon. This stub differs from
// Refuse in the last-error code alone, so that code has to make the difference.
BOOL WINAPI TimeOut(DWORD, PNOTIFYICONDATAW) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
}
BOOL WINAPI Refuse(DWORD, PNOTIFYICONDATAW) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A notification area of our own: the icons it shows, by window and id.
struct ShownIcon {
    UINT callbackMessage;
    HICON icon;
    std::wstring tip;
};
std::map<std::pair<HWND, UINT>, ShownIcon> g_area;

// Behaves like the shell: adding a present icon fails, and so does changing or deleting an absent
// one. A field counts only if its flag is set, so a NIM_MODIFY with just NIF_TIP changes the tip
// and keeps icon and callback message.
BOOL WINAPI Area(DWORD op, PNOTIFYICONDATAW data) {
    auto key = std::make_pair(data->hWnd, data->uID);
    auto found = g_area.find(key);
    switch (op) {
    case NIM_ADD:
        if (found != g_area.end()) return FALSE;
        g_area[key] = {data->uFlags & NIF_MESSAGE ? data->uCallbackMessage : 0,
                       data->uFlags & NIF_ICON ? data->hIcon : nullptr, data->uFlags & NIF_TIP ? data->szTip : L""};
        return TRUE;
    case NIM_MODIFY:
        if (found == g_area.end()) return FALSE;
        if (data->uFlags & NIF_MESSAGE) found->second.callbackMessage = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) found->second.icon = data->hIcon;
        if (data->uFlags & NIF_TIP) found->second.tip = data->szTip;
        return TRUE;
    // erase returns the number of removed entries, here 0 or 1, so deleting an unknown icon gives
    // FALSE.
    case NIM_DELETE: return g_area.erase(key) == 1;
    default: return FALSE;
    }
}

}  // namespace

TEST(Tray, CreatesTheIconInTheNotificationArea) {
    CTray tray;
    Target target;
    HICON idle = tray.LoadIconCached(IDI_TRAY_IDLE);
    ASSERT_NE(nullptr, idle);
    ASSERT_TRUE(tray.CreateIcon(&target, CTray::kCallbackMessage, L"tip", idle, CTray::kIconId));
    EXPECT_TRUE(tray.IsVisible());
    EXPECT_EQ(idle, tray.CurrentIcon());
    EXPECT_EQ(L"tip", tray.Tip());
    EXPECT_FALSE(IsWindowVisible(tray.Handle())) << "the icon's own window is never shown";
    tray.RemoveIcon();
    EXPECT_FALSE(tray.IsVisible());
}

TEST(Tray, ATimedOutAddCountsAsAdded) {
    ScopedNotify fake(&TimeOut);
    CTray tray;
    EXPECT_TRUE(tray.CreateIcon(nullptr, CTray::kCallbackMessage, L"", nullptr, CTray::kIconId));
    EXPECT_TRUE(tray.IsVisible());
}

TEST(Tray, ARefusedAddFails) {
    ScopedNotify fake(&Refuse);
    CTray tray;
    EXPECT_FALSE(tray.CreateIcon(nullptr, CTray::kCallbackMessage, L"", nullptr, CTray::kIconId));
    EXPECT_FALSE(tray.IsVisible());
}

TEST(Tray, TipKeepsSixtyThreeCharacters) {
    CTray tray;
    // 80 characters go in and 63 come back. The cut counts wide characters: the Hangul syllable
    // used here is a single wchar_t.
    ASSERT_TRUE(tray.CreateIcon(nullptr, CTray::kCallbackMessage, std::wstring(80, L'가'), nullptr, CTray::kIconId));
    EXPECT_EQ(std::wstring(63, L'가'), tray.Tip());
    EXPECT_TRUE(tray.SetTipRes(IDS_TIP_DIAGNOSIS));
    EXPECT_EQ(base::LoadText(IDS_TIP_DIAGNOSIS), tray.Tip());
}

TEST(Tray, NotificationsReachTheTargetForItsIconOnly) {
    CTray tray;
    Target target;
    ASSERT_TRUE(tray.CreateIcon(&target, CTray::kCallbackMessage, L"", nullptr, CTray::kIconId));
    SendMessageW(tray.Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_RBUTTONUP);
    EXPECT_EQ(1, target.calls);
    EXPECT_EQ(WPARAM(CTray::kIconId), target.lastId);
    EXPECT_EQ(LPARAM(WM_RBUTTONUP), target.lastMouse);
    // The next id stands for another icon. The count stays at 1, so the id is compared before the
    // target is called.
    SendMessageW(tray.Handle(), CTray::kCallbackMessage, CTray::kIconId + 1, WM_RBUTTONUP);
    EXPECT_EQ(1, target.calls);
}

TEST(Tray, AnimationCyclesThroughFourteenIconsAndRestores) {
    CTray tray;
    HICON idle = tray.LoadIconCached(IDI_TRAY_IDLE);
    ASSERT_TRUE(tray.CreateIcon(nullptr, CTray::kCallbackMessage, L"", idle, CTray::kIconId));
    ASSERT_TRUE(tray.LoadAnimationIcons(IDI_TRAY_ANIM_FIRST, IDI_TRAY_ANIM_LAST));
    ASSERT_EQ(14u, tray.AnimationCount());
    // With a duration of 0 the animation goes on until StopAnimation. The real timer cannot
    // disturb the count, because this test never pumps messages and WM_TIMER arrives only through
    // SendMessageW.
    ASSERT_TRUE(tray.StartAnimation(200, 0));
    EXPECT_TRUE(tray.IsAnimating());
    EXPECT_EQ(0u, tray.AnimationIndex());
    for (size_t tick = 1; tick <= 14; ++tick) {
        SendMessageW(tray.Handle(), WM_TIMER, CTray::kAnimationTimer, 0);
        // Ticks 1 to 13 give the indexes 1 to 13, and tick 14 gives 14 % 14 = 0, back at the first
        // icon.
        EXPECT_EQ(tick % 14, tray.AnimationIndex());
        EXPECT_NE(idle, tray.CurrentIcon());
    }
    tray.StopAnimation();
    EXPECT_FALSE(tray.IsAnimating());
    EXPECT_EQ(idle, tray.CurrentIcon());
}

namespace {
// The time handed to the tray through SetClock; it moves only when a test assigns it.
DWORD g_now = 0;
DWORD WINAPI Now() { return g_now; }
}  // namespace

// The duration counts on the tick clock, across its wrap-around too: the
// animation stops at the first tick after the duration has passed.
TEST(Tray, AnimationWithADurationStopsByItself) {
    const struct {
        DWORD start, notYet, past;
    } clocks[] = {{1000, 2000, 2001}, {0xFFFFFF00u, 0x000002E8u, 0x000002E9u}};
    // One second is 1000 ticks: from 1000 the animation still runs at 2000 and stops at 2001. The
    // second row starts 256 ticks before the wrap, so 1000 ticks later the clock shows 1000 - 256
    // = 744, which is 0x2E8.
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.start);
        CTray tray;
        tray.SetClock(Now);
        HICON idle = tray.LoadIconCached(IDI_TRAY_IDLE);
        ASSERT_TRUE(tray.CreateIcon(nullptr, CTray::kCallbackMessage, L"", idle, CTray::kIconId));
        ASSERT_TRUE(tray.LoadAnimationIcons(IDI_TRAY_ANIM_FIRST, IDI_TRAY_ANIM_LAST));
        // Has to be set before StartAnimation, since the duration counts from the time read there.
        g_now = c.start;
        ASSERT_TRUE(tray.StartAnimation(200, 1));
        g_now = c.notYet;  // exactly one second later
        SendMessageW(tray.Handle(), WM_TIMER, CTray::kAnimationTimer, 0);
        EXPECT_TRUE(tray.IsAnimating());
        EXPECT_EQ(1u, tray.AnimationIndex());
        g_now = c.past;
        SendMessageW(tray.Handle(), WM_TIMER, CTray::kAnimationTimer, 0);
        EXPECT_FALSE(tray.IsAnimating());
        EXPECT_EQ(idle, tray.CurrentIcon());
    }
}

TEST(Tray, MissingAnimationIconsLoadNothing) {
    CTray tray;
    // The range starts with an icon that loads and ends three ids further on. One missing icon
    // drops the whole range, and StartAnimation then refuses the empty list.
    EXPECT_FALSE(tray.LoadAnimationIcons(IDI_TRAY_ANIM_LAST, IDI_TRAY_ANIM_LAST + 3));
    EXPECT_EQ(0u, tray.AnimationCount());
    EXPECT_FALSE(tray.StartAnimation(200, 0));
}

// A new taskbar (the shell restarted) starts with an empty notification area
// and tells every top-level window so.
TEST(Tray, ANewTaskbarGetsTheIconBackAsItWas) {
    ScopedNotify fake(&Area);
    g_area.clear();
    CTray tray;
    Target target;
    HICON idle = tray.LoadIconCached(IDI_TRAY_IDLE);
    ASSERT_TRUE(tray.CreateIcon(&target, CTray::kCallbackMessage, L"tip", idle, CTray::kIconId));
    // The tip changes after the icon was created, so the icon added again must carry the current
    // tip and not the one given to CreateIcon.
    ASSERT_TRUE(tray.SetTipRes(IDS_TIP_DIAGNOSIS));
    const auto key = std::make_pair(tray.Handle(), CTray::kIconId);
    ASSERT_EQ(1u, g_area.count(key));

    g_area.clear();
    // Windows returns the same message number for the same name throughout the session, so this is
    // the number the tray knows too.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    SendMessageW(tray.Handle(), taskbarCreated, 0, 0);
    ASSERT_EQ(1u, g_area.count(key)) << "the icon is back";
    EXPECT_EQ(base::LoadText(IDS_TIP_DIAGNOSIS), g_area[key].tip);
    EXPECT_EQ(idle, g_area[key].icon);
    EXPECT_EQ(CTray::kCallbackMessage, g_area[key].callbackMessage);
    EXPECT_TRUE(tray.IsVisible());
    // Its notifications still reach the target, and changes reach the area.
    SendMessageW(tray.Handle(), CTray::kCallbackMessage, CTray::kIconId, WM_RBUTTONUP);
    EXPECT_EQ(1, target.calls);
    EXPECT_TRUE(tray.SetTip(L"again"));
    EXPECT_EQ(L"again", g_area[key].tip);

    // An icon taken away on purpose stays away.
    tray.RemoveIcon();
    ASSERT_TRUE(g_area.empty());
    SendMessageW(tray.Handle(), taskbarCreated, 0, 0);
    EXPECT_TRUE(g_area.empty());
}
