// robot: drives GUI programs under test from another process.
//
// Everything here works across process boundaries: windows are found through
// the window manager, control texts travel in window messages, and popup menus
// of another process are read by calling the menu functions inside that
// process (see read_menu). Times are in milliseconds; polls run every 50 ms.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace robot {

constexpr DWORD kPollMs = 50;

// ---------------------------------------------------------------- processes

struct Process {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    DWORD pid = 0;
    DWORD tid = 0;
};

// Starts command_line (quoted by the caller) in work_dir (empty: ours) with
// our environment plus env_additions (NAME, VALUE; a NAME already set is
// replaced). The child gets no standard handles unless inherit_std_handles
// (then it shares ours, and inheritable handles are inherited). On failure
// returns false and leaves the system error in *error.
bool start_process(const std::wstring& command_line, const std::wstring& work_dir,
                   const std::vector<std::pair<std::wstring, std::wstring>>& env_additions, Process& out,
                   DWORD* error = nullptr, bool inherit_std_handles = false);

// Opens a running process by id (for waiting or killing it).
bool open_process(DWORD pid, Process& out);

enum class WaitResult { exited, timeout, failed };
WaitResult wait_process(const Process& p, DWORD timeout_ms, DWORD* exit_code);
bool kill_process(const Process& p, UINT exit_code = 1);
void close_process(Process& p);

// ------------------------------------------------------------------ windows

struct WindowQuery {
    std::optional<std::wstring> class_name;  // exact, case-sensitive
    std::optional<std::wstring> title;       // exact, case-sensitive
    DWORD pid = 0;                           // 0: any process
    bool visible_only = false;               // hidden windows count unless set
    HWND owner = nullptr;                    // nullptr: any owner
};

// Top-level windows (EnumWindows, hidden ones included) and message-only
// windows that match, in z-order.
std::vector<HWND> find_windows(const WindowQuery& q);
HWND find_window(const WindowQuery& q);
size_t count_windows(const WindowQuery& q);
// Polls until a match exists; nullptr on timeout.
HWND wait_window(const WindowQuery& q, DWORD timeout_ms);
// Polls until no window matches; false on timeout.
bool wait_no_window(const WindowQuery& q, DWORD timeout_ms);
// Polls until hwnd is destroyed; false on timeout.
bool wait_destroyed(HWND hwnd, DWORD timeout_ms);

std::wstring class_of(HWND hwnd);
DWORD pid_of(HWND hwnd);
bool window_rect(HWND hwnd, RECT& rc);

// Child windows (all levels) of parent, in z-order.
std::vector<HWND> child_windows(HWND parent);

// ------------------------------------------------------------ messages, text

constexpr DWORD kSendTimeoutMs = 5000;

// SendMessageTimeout; false when the target does not answer in time.
bool send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result = nullptr,
          DWORD timeout_ms = kSendTimeoutMs);
bool post(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// WM_GETTEXT through SendMessageTimeout (marshalled across processes).
std::optional<std::wstring> text_of(HWND hwnd);
bool set_text(HWND hwnd, const std::wstring& text);
// Control by id inside a dialog or window.
HWND control(HWND parent, int id);
// Presses a button the way a click does (BM_CLICK, processed by the button).
bool click(HWND button);
// Posts WM_COMMAND(id, BN_CLICKED, button) to the button's parent instead.
bool command(HWND parent, int id);

// ------------------------------------------------------------------ list views

// The texts of a report-style list view of another process (or ours): one row
// per item, one text per column. False with *error set when it cannot.
bool read_list_view(HWND list, std::vector<std::vector<std::wstring>>& rows, std::wstring* error = nullptr);
// Selects and focuses one row, as a click does.
bool select_list_row(HWND list, int row, std::wstring* error = nullptr);

// ---------------------------------------------------------------- popup menus

constexpr wchar_t kMenuClass[] = L"#32768";

struct MenuItem {
    UINT position = 0;
    UINT id = 0;        // command id; 0 for separators and submenus
    std::wstring text;  // as stored, including '&' and '\t' accelerators
    bool separator = false;
    bool is_default = false;
    bool grayed = false;  // grayed or disabled
    bool checked = false;
    bool popup = false;  // opens a submenu
    bool highlighted = false;
};

// Waits for a visible popup menu window (the innermost when several are open).
HWND wait_menu(DWORD timeout_ms, DWORD pid = 0);
// Reads the items of a popup menu window that belongs to another process
// (or ours). False with *error set when it cannot.
bool read_menu(HWND menu_window, std::vector<MenuItem>& items, std::wstring* error = nullptr);
// Picks the item with command id the way the keyboard does (select, Enter),
// so the owner receives the same WM_COMMAND as for a click. Waits until the
// menu is gone.
bool pick_menu_item(HWND menu_window, UINT id, DWORD timeout_ms, std::wstring* error = nullptr);
// Closes every open menu level without picking; waits until it is gone.
bool close_menu(HWND menu_window, DWORD timeout_ms);

// ------------------------------------------------------------- message boxes

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr int kMessageBoxTextId = 0xFFFF;

struct DialogButton {
    int id = 0;
    std::wstring text;
    HWND hwnd = nullptr;
};

struct MessageBoxInfo {
    HWND hwnd = nullptr;
    std::wstring title;
    std::wstring text;
    std::vector<DialogButton> buttons;
};

// Waits for a visible dialog window (class #32770) of process pid (0: any).
HWND wait_message_box(DWORD pid, DWORD timeout_ms);
// Reads the box's title, text and visible buttons once it answers: polls
// until its window, its text and at least one button read back the same
// twice in a row (a busy or frozen program answers late; a box is read
// whole, not while it is being filled). False with *error set when the box
// closes or does not answer within timeout_ms.
constexpr DWORD kMessageBoxReadMs = 60000;
bool read_message_box(HWND dialog, MessageBoxInfo& info, DWORD timeout_ms = kMessageBoxReadMs,
                      std::wstring* error = nullptr);
// Presses the button with id (IDOK, IDYES, ...) and waits until the box is gone.
bool answer_message_box(HWND dialog, int button_id, DWORD timeout_ms);

// IDOK ... IDCONTINUE by name ("OK", "YES", case-insensitive), or a number; 0 if unknown.
int button_id_from_name(const std::wstring& name);
const wchar_t* button_name(int id);  // "OK", "YES", ... or nullptr

}  // namespace robot
