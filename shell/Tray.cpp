/*
 * Keeps one notification-area icon through a window that is never shown and that receives the
 * icon's callbacks, the animation timer and the taskbar broadcast. m_data holds the current icon
 * and tip: a change is written there first and then sent with just its own flag, so the whole
 * record can add the icon again later. CreateIcon has to come before StartAnimation, which needs
 * the window for its timer.
 */
#include "Tray.h"

#include "base/Resources.h"

CTray::NotifyIconFn CTray::s_notifyIcon = &Shell_NotifyIconW;

namespace {
// The notification area keeps 63 characters of a tip.
constexpr size_t kMaxTipChars = 63;

void CopyTip(NOTIFYICONDATAW& data, const std::wstring& tip) {
    size_t n = tip.size() < kMaxTipChars ? tip.size() : kMaxTipChars;
    tip.copy(data.szTip, n);
    data.szTip[n] = L'\0';
}
}  // namespace

// The order matters: stopping the animation puts the earlier icon back before the frames are
// destroyed, and the window goes last because the timer and the icon both refer to it.
CTray::~CTray() {
    StopAnimation();
    RemoveIcon();
    FreeAnimationIcons();
    for (auto& entry : m_loadedIcons) DestroyIcon(entry.second);
    Destroy();
}

bool CTray::CreateIcon(ITrayTarget* target, UINT callbackMessage, const std::wstring& tip, HICON icon, UINT id) {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version) || version.dwMajorVersion < 4) return false;

    m_pTarget = target;
    // A second call reuses the window. It has no parent, which makes it top-level; a message-only
    // window would miss the TaskbarCreated broadcast.
    if (!m_hWnd) {
        RegisterClass(kWindowClass);
        if (!Create(kWindowClass, L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr)) return false;
    }
    m_data = {};
    m_data.cbSize = sizeof(m_data);
    m_data.hWnd = m_hWnd;
    m_data.uID = id;
    m_data.uCallbackMessage = callbackMessage;
    m_data.hIcon = icon;
    CopyTip(m_data, tip);
    m_bVisible = AddIcon();
    return m_bVisible;
}

UINT CTray::TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

bool CTray::AddIcon() {
    m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // Cleared first, so that a timeout read below belongs to this call and not to an earlier one.
    SetLastError(0);
    if (s_notifyIcon(NIM_ADD, &m_data)) return true;
    // A busy notification area may time out and still add the icon.
    return GetLastError() == ERROR_TIMEOUT;
}

void CTray::RemoveIcon() {
    if (!m_bVisible) return;
    m_data.uFlags = 0;
    s_notifyIcon(NIM_DELETE, &m_data);
    m_bVisible = false;
}

bool CTray::SetIcon(HICON icon) {
    m_data.hIcon = icon;
    m_data.uFlags = NIF_ICON;
    // While the icon is not visible the value is only stored in m_data, and that counts as
    // success.
    return !m_bVisible || s_notifyIcon(NIM_MODIFY, &m_data);
}

HICON CTray::LoadIconCached(UINT iconId) {
    // The lookup inserts a null entry for a new number; if loading fails it stays null and the
    // next call tries again.
    HICON& icon = m_loadedIcons[iconId];
    if (!icon) icon = base::LoadIconRes(iconId, GetSystemMetrics(SM_CXSMICON));
    return icon;
}

bool CTray::SetIconRes(UINT iconId) {
    HICON icon = LoadIconCached(iconId);
    return icon && SetIcon(icon);
}

bool CTray::SetTip(const std::wstring& tip) {
    CopyTip(m_data, tip);
    m_data.uFlags = NIF_TIP;
    return !m_bVisible || s_notifyIcon(NIM_MODIFY, &m_data);
}

bool CTray::SetTipRes(UINT stringId) { return SetTip(base::LoadText(stringId)); }

void CTray::SetDefaultMenuItem(UINT item, bool byPosition) {
    m_nDefaultItem = item;
    m_bDefaultByPosition = byPosition;
}

void CTray::FreeAnimationIcons() {
    for (HICON icon : m_animationIcons) DestroyIcon(icon);
    m_animationIcons.clear();
}

bool CTray::LoadAnimationIcons(UINT firstId, UINT lastId) {
    StopAnimation();
    FreeAnimationIcons();
    int size = GetSystemMetrics(SM_CXSMICON);
    for (UINT id = firstId; id <= lastId; ++id) {
        HICON icon = base::LoadIconRes(id, size);
        if (!icon) {
            // All or nothing: one icon that does not load discards those already loaded.
            FreeAnimationIcons();
            return false;
        }
        m_animationIcons.push_back(icon);
    }
    return true;
}

bool CTray::StartAnimation(UINT periodMs, int durationSeconds) {
    StopAnimation();
    if (m_animationIcons.empty() || !m_hWnd) return false;
    // Taken after StopAnimation, so this is the icon from before any animation and not one of the
    // frames.
    m_hRestoreIcon = m_data.hIcon;
    m_nAnimationIndex = 0;
    m_dwAnimationStart = m_clock();
    m_nAnimationSeconds = durationSeconds;
    m_nTimer = SetTimer(m_hWnd, kAnimationTimer, periodMs, nullptr);
    return m_nTimer != 0;
}

void CTray::StopAnimation() {
    if (!m_nTimer) return;
    KillTimer(m_hWnd, kAnimationTimer);
    m_nTimer = 0;
    SetIcon(m_hRestoreIcon);
}

void CTray::OnAnimationTick() {
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it is 32
    // ms.
    if (m_nAnimationSeconds > 0 && m_clock() - m_dwAnimationStart > static_cast<DWORD>(m_nAnimationSeconds) * 1000) {
        StopAnimation();
        return;
    }
    // The index moves before the icon is set, so three icons appear in the order 1, 2, 0. The list
    // cannot be empty here: StartAnimation refuses an empty one, and loading new icons stops the
    // timer first.
    m_nAnimationIndex = (m_nAnimationIndex + 1) % m_animationIcons.size();
    SetIcon(m_animationIcons[m_nAnimationIndex]);
}

LRESULT CTray::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kAnimationTimer) {
        // KillTimer leaves a WM_TIMER that is already queued, so a late one is swallowed here.
        if (m_nTimer) OnAnimationTick();
        return 0;
    }
    // Registration gives 0 on failure, and 0 is WM_NULL, which must not pass for the broadcast.
    if (msg == TaskbarCreatedMessage() && msg != 0) {
        // A new taskbar starts with an empty notification area: put the icon
        // back as it is now (icon, tip), unless it was taken away on purpose.
        if (m_bVisible) AddIcon();
        return 0;
    }
    if (msg == m_data.uCallbackMessage && m_data.uCallbackMessage != 0) {
        if (wParam == m_data.uID && m_pTarget) m_pTarget->OnTrayNotification(wParam, lParam);
        return 0;
    }
    return Default(msg, wParam, lParam);
}
