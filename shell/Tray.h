// The notification-area icon with its own invisible window, tip, default
// menu item and icon animation.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

#include "Messages.h"
#include "base/Window.h"
#include "lang/resource.h"

// Receives the icon's notifications (callback message, wParam = icon id,
// lParam = mouse message).
class ITrayTarget {
public:
    virtual ~ITrayTarget() = default;
    virtual void OnTrayNotification(WPARAM id, LPARAM mouseMessage) = 0;
};

class CTray : public base::CWindow {
public:
    static constexpr UINT kIconId = 130;
    static constexpr UINT kCallbackMessage = WM_KT204_TRAYICON;
    static constexpr UINT_PTR kAnimationTimer = 4567;
    static constexpr UINT kMenuId = IDR_TRAY_MENU;
    // Class of the icon's own window.
    static constexpr const wchar_t* kWindowClass = L"KT204 Tray";

    CTray() = default;
    ~CTray() override;

    // The way icons reach the notification area; replaceable for tests.
    using NotifyIconFn = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
    static NotifyIconFn s_notifyIcon;

    // Broadcast to top-level windows when the taskbar (and with it an empty
    // notification area) has been made again, as after a restart of the shell.
    static UINT TaskbarCreatedMessage();

    bool CreateIcon(ITrayTarget* target, UINT callbackMessage, const std::wstring& tip, HICON icon, UINT id);
    void RemoveIcon();
    bool SetIcon(HICON icon);
    bool SetIconRes(UINT iconId);
    // A small icon of the resource module, loaded once and kept with the tray.
    HICON LoadIconCached(UINT iconId);
    bool SetTip(const std::wstring& tip);
    bool SetTipRes(UINT stringId);
    void SetDefaultMenuItem(UINT item, bool byPosition);
    UINT DefaultMenuItem() const { return m_nDefaultItem; }
    bool DefaultByPosition() const { return m_bDefaultByPosition; }

    bool LoadAnimationIcons(UINT firstId, UINT lastId);
    // The millisecond clock that times an animation's duration (GetTickCount
    // unless a test gives another).
    using Clock = DWORD(WINAPI*)();
    void SetClock(Clock clock) { m_clock = clock ? clock : GetTickCount; }
    // Period in milliseconds; a duration of zero or less runs until stopped.
    bool StartAnimation(UINT periodMs, int durationSeconds);
    void StopAnimation();

    bool IsVisible() const { return m_bVisible; }
    bool IsAnimating() const { return m_nTimer != 0; }
    size_t AnimationIndex() const { return m_nAnimationIndex; }
    size_t AnimationCount() const { return m_animationIcons.size(); }
    HICON CurrentIcon() const { return m_data.hIcon; }
    std::wstring Tip() const { return m_data.szTip; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool AddIcon();
    void OnAnimationTick();
    void FreeAnimationIcons();

    ITrayTarget* m_pTarget = nullptr;
    NOTIFYICONDATAW m_data = {};
    bool m_bVisible = false;
    UINT m_nDefaultItem = 0;
    bool m_bDefaultByPosition = true;

    std::vector<HICON> m_animationIcons;
    size_t m_nAnimationIndex = 0;
    DWORD m_dwAnimationStart = 0;
    Clock m_clock = GetTickCount;
    int m_nAnimationSeconds = 0;
    HICON m_hRestoreIcon = nullptr;
    UINT_PTR m_nTimer = 0;
    std::map<UINT, HICON> m_loadedIcons;  // icons loaded by number, kept until the end
};
