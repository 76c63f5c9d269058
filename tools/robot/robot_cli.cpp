// robot.exe: command-line front of the robot library for system-test scripts.
//
//   robot.exe COMMAND [options]
//
// Results go to stdout as UTF-8 lines; diagnostics to stderr. Exit code 0 on
// success, 1 on failure or timeout, 2 on a usage error. See README.md.
#include "robot.h"

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// run returns kOk or kFail; kUsage comes only from the UsageError handler in wmain, so a script
// can tell a badly written call (2) from a window or process that did not behave (1).
constexpr int kOk = 0;
constexpr int kFail = 1;
constexpr int kUsage = 2;

// GetConsoleMode succeeds only for a console handle. A console gets the UTF-16 text directly,
// while a pipe or file, which WriteConsoleW cannot write to, gets UTF-8 bytes. Without a usable
// handle the text is dropped silently.
void write_to(DWORD which, const std::wstring& s) {
    HANDLE h = GetStdHandle(which);
    if (!h || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(h, &mode)) {
        WriteConsoleW(h, s.c_str(), static_cast<DWORD>(s.size()), &done, nullptr);
        return;
    }
    // The first call only measures, the second fills the buffer. Because the length is passed
    // explicitly, no terminating zero is counted or written: "é" plus LF is 2 wide characters and
    // gives n = 3 bytes.
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string u8(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), u8.data(), n, nullptr, nullptr);
    // WriteFile bypasses the C runtime's text mode, so LF stays a single byte in redirected output
    // and is not expanded to CR LF.
    WriteFile(h, u8.data(), static_cast<DWORD>(u8.size()), &done, nullptr);
}

void out(const std::wstring& line) { write_to(STD_OUTPUT_HANDLE, line + L"\n"); }
void err(const std::wstring& line) { write_to(STD_ERROR_HANDLE, L"robot: " + line + L"\n"); }

// One value per line: backslash, tab, CR and LF are written as \\ \t \r \n.
std::wstring escape(const std::wstring& s) {
    std::wstring r;
    for (wchar_t c : s) {
        switch (c) {
        // The backslash must be escaped too, or a reader could not tell a real tab from a
        // backslash followed by the letter t: the tab becomes \t, the two characters become \\t.
        case L'\\': r += L"\\\\"; break;
        case L'\t': r += L"\\t"; break;
        case L'\r': r += L"\\r"; break;
        case L'\n': r += L"\\n"; break;
        default: r += c;
        }
    }
    return r;
}

// The 0x prefix matters: number() parses with base 0, so a printed handle can be passed back
// unchanged as --hwnd in a later call.
std::wstring hex(HWND h) {
    wchar_t buf[32];
    swprintf(buf, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
    return buf;
}

const wchar_t kUsageText[] =
    L"usage: robot.exe COMMAND [options]\n"
    L"window selection (where a command needs a window): --hwnd H | --class C [--title T]\n"
    L"  [--pid N] [--visible]; the selection waits up to --timeout MS (default 5000)\n"
    L"commands:\n"
    L"  start --cmd LINE [--dir D] [--env NAME=VALUE]...   prints the process id\n"
    L"  wait-exit --pid N [--timeout MS]                   prints the exit code\n"
    L"  kill --pid N\n"
    L"  wait-window SELECTION                              prints the window handle\n"
    L"  wait-control SELECTION --id N                      waits for a shown control inside; prints the window\n"
    L"  list-rows SELECTION --id N                         a list view's rows, columns tab-separated\n"
    L"  select-row SELECTION --id N --row R                selects a list view's row\n"
    L"  wait-gone SELECTION                                waits until no window matches\n"
    L"  list-windows [--class C] [--title T] [--pid N] [--visible]\n"
    L"  count-windows [--class C] [--title T] [--pid N] [--visible]\n"
    L"  post|send SELECTION [--id N] --msg N [--wparam N] [--lparam N]\n"
    L"                                                     to the window or its control; send prints the result\n"
    L"  text SELECTION [--id N]                            prints the (control's) text\n"
    L"  set-text SELECTION [--id N] --value T\n"
    L"  click SELECTION --id N [--command]                 BM_CLICK, or WM_COMMAND to the window\n"
    L"  rect SELECTION                                     prints left top right bottom\n"
    L"  set-cursor --x N --y N                             moves the mouse pointer (screen coordinates)\n"
    L"  menu-items [--pid N] [--timeout MS]                ID<TAB>FLAGS<TAB>TEXT per item\n"
    L"  menu-pick --id N [--pid N] [--timeout MS]\n"
    L"  menu-close [--pid N] [--timeout MS]\n"
    L"  msgbox [--pid N] [--timeout MS]                    title, text, buttons\n"
    L"  msgbox-answer --button OK|YES|NO|CANCEL|... [--pid N] [--timeout MS]\n";

// Keys keep their leading dashes. A multimap is used because --env may be repeated; get returns a
// single value, so an option whose repetitions all count has to be read with equal_range, as start
// does.
struct Args {
    std::wstring command;
    std::multimap<std::wstring, std::wstring> opts;
    bool has(const std::wstring& k) const { return opts.count(k) != 0; }
    std::wstring get(const std::wstring& k, const std::wstring& def = L"") const {
        auto it = opts.find(k);
        return it == opts.end() ? def : it->second;
    }
};

// Thrown from any depth for a mistake in the command line and caught in wmain, which prints the
// text and the usage. Failures of the program under test are reported through return values
// instead.
struct UsageError {
    std::wstring what;
};

// Flags without a value; every other option takes one.
bool is_flag(const std::wstring& k) { return k == L"--visible" || k == L"--command"; }

// Splits the arguments without knowing which options a command uses. Presence and number format
// are checked later, when the command reads an option, so a usage error may also come out of run.
Args parse(int argc, wchar_t** argv) {
    if (argc < 2) throw UsageError{L"no command"};
    Args a;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::wstring k = argv[i];
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (k.rfind(L"--", 0) != 0) throw UsageError{L"unexpected argument " + k};
        if (is_flag(k)) {
            // The stored value is a placeholder; flags are queried with has, never with get.
            a.opts.emplace(k, L"1");
            continue;
        }
        if (i + 1 >= argc) throw UsageError{L"option " + k + L" needs a value"};
        // The next argument is taken as the value whatever it looks like, so "--lparam -1" and a
        // title starting with dashes both work.
        a.opts.emplace(k, argv[++i]);
    }
    return a;
}

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, "010" gives 8. The
// result is 64 bits wide and callers cast it to the type they need.
unsigned long long number(const Args& a, const std::wstring& k, unsigned long long def, bool required = false) {
    if (!a.has(k)) {
        if (required) throw UsageError{L"option " + k + L" is required"};
        return def;
    }
    std::wstring v = a.get(k);
    // The sign is cut off here and applied at the end in two's complement. "-1" becomes 64
    // one-bits, which a cast to LPARAM or int turns back into -1.
    bool neg = !v.empty() && v[0] == L'-';
    wchar_t* end = nullptr;
    unsigned long long n = std::wcstoull(v.c_str() + (neg ? 1 : 0), &end, 0);
    // The whole text has to be consumed: "12px" stops at the p and is rejected. Empty text needs
    // its own test, since wcstoull would return 0 for it with end already at the terminator.
    if (v.empty() || (end && *end)) throw UsageError{L"option " + k + L" needs a number, not " + v};
    return neg ? static_cast<unsigned long long>(-static_cast<long long>(n)) : n;
}

// The limit applies to each wait separately, not to the command as a whole. menu-pick first waits
// for the menu and then for it to close, so with the default it can take about 10 seconds.
DWORD timeout_of(const Args& a) { return static_cast<DWORD>(number(a, L"--timeout", 5000)); }

// An option that is absent leaves its field unset and so does not narrow the search; pid 0
// likewise means any process.
robot::WindowQuery query_of(const Args& a) {
    robot::WindowQuery q;
    if (a.has(L"--class")) q.class_name = a.get(L"--class");
    if (a.has(L"--title")) q.title = a.get(L"--title");
    q.pid = static_cast<DWORD>(number(a, L"--pid", 0));
    q.visible_only = a.has(L"--visible");
    return q;
}

// With --hwnd the other selection options are ignored and nothing is waited for. On nullptr the
// diagnostic has already been written, so callers just return kFail.
HWND select_window(const Args& a) {
    if (a.has(L"--hwnd")) {
        HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(number(a, L"--hwnd", 0)));
        if (!IsWindow(h)) {
            err(L"no window " + a.get(L"--hwnd"));
            return nullptr;
        }
        return h;
    }
    // --pid or --visible alone is not enough here, because such a query would pick whichever
    // window of the process comes first.
    if (!a.has(L"--class") && !a.has(L"--title")) throw UsageError{L"give --hwnd, --class or --title"};
    HWND h = robot::wait_window(query_of(a), timeout_of(a));
    if (!h) err(L"no matching window");
    return h;
}

// The window itself, or its control --id when given.
HWND select_target(const Args& a) {
    HWND h = select_window(a);
    if (!h || !a.has(L"--id")) return h;
    int id = static_cast<int>(number(a, L"--id", 0));
    HWND c = robot::control(h, id);
    // Else a shown control deeper inside (on a property sheet's page).
    if (!c)
        for (HWND child : robot::child_windows(h))
            if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) {
                // Pages of a property sheet may use the same id. IsWindowVisible also takes the
                // parents into account, so a control on a hidden page is passed over and the first
                // shown one in z-order wins.
                c = child;
                break;
            }
    if (!c) err(L"no control " + a.get(L"--id") + L" in window " + hex(h));
    return c;
}

// Joins the names of the set flags with commas, for example "default,checked". An item with none
// yields "-", so the middle column of menu-items is never empty.
std::wstring menu_flags(const robot::MenuItem& it) {
    std::wstring f;
    auto add = [&](bool on, const wchar_t* name) {
        if (!on) return;
        if (!f.empty()) f += L',';
        f += name;
    };
    add(it.separator, L"sep");
    add(it.is_default, L"default");
    add(it.grayed, L"grayed");
    add(it.checked, L"checked");
    add(it.popup, L"popup");
    add(it.highlighted, L"hilite");
    return f.empty() ? L"-" : f;
}

// Shared first step of the menu commands. As in select_window, the error is already reported when
// this returns nullptr.
HWND menu_window(const Args& a) {
    HWND m = robot::wait_menu(timeout_of(a), static_cast<DWORD>(number(a, L"--pid", 0)));
    if (!m) err(L"no popup menu appeared");
    return m;
}

// Each branch handles one command and returns; a name that matches none falls through to the throw
// at the end. Every call of robot.exe starts afresh, so commands find their process, window or
// menu again from the options.
int run(const Args& a) {
    const std::wstring& c = a.command;

    if (c == L"start") {
        if (!a.has(L"--cmd")) throw UsageError{L"start needs --cmd"};
        std::vector<std::pair<std::wstring, std::wstring>> env;
        // Equal keys keep their insertion order, so the variables are passed on in command-line
        // order.
        for (auto [it, end] = a.opts.equal_range(L"--env"); it != end; ++it) {
            size_t eq = it->second.find(L'=');
            // The split is at the first equals sign: "A=b=c" sets A to "b=c". An empty name is
            // refused, an empty value is allowed.
            if (eq == std::wstring::npos || eq == 0) throw UsageError{L"--env needs NAME=VALUE"};
            env.emplace_back(it->second.substr(0, eq), it->second.substr(eq + 1));
        }
        robot::Process p;
        DWORD e = 0;
        if (!robot::start_process(a.get(L"--cmd"), a.get(L"--dir"), env, p, &e)) {
            err(L"CreateProcess failed, error " + std::to_wstring(e));
            return kFail;
        }
        out(std::to_wstring(p.pid));
        // Closing the handles does not end the child. It runs on, and later commands reach it
        // through the printed process id.
        robot::close_process(p);
        return kOk;
    }
    if (c == L"wait-exit" || c == L"kill") {
        robot::Process p;
        DWORD pid = static_cast<DWORD>(number(a, L"--pid", 0, true));
        if (!robot::open_process(pid, p)) {
            err(L"no process " + std::to_wstring(pid));
            return kFail;
        }
        // The outcome is collected in rc instead of being returned at once, so that success,
        // timeout and failure alike reach close_process.
        int rc = kOk;
        if (c == L"kill") {
            // --code is the exit code given to the killed process, 1 by default.
            if (!robot::kill_process(p, static_cast<UINT>(number(a, L"--code", 1)))) rc = kFail;
        } else {
            DWORD code = 0;
            switch (robot::wait_process(p, timeout_of(a), &code)) {
            // The child's exit code goes to stdout only. A child that ends with 3 prints 3 while
            // robot.exe itself returns 0, because the wait succeeded.
            case robot::WaitResult::exited: out(std::to_wstring(code)); break;
            case robot::WaitResult::timeout:
                err(L"timeout");
                rc = kFail;
                break;
            case robot::WaitResult::failed:
                err(L"wait failed");
                rc = kFail;
                break;
            }
        }
        robot::close_process(p);
        return rc;
    }
    if (c == L"wait-window") {
        HWND h = select_window(a);
        if (!h) return kFail;
        out(hex(h));
        return kOk;
    }
    if (c == L"wait-control") {
        // A shown control with the id anywhere inside a matching top-level
        // window (pages of a property sheet included); prints the window.
        if (!a.has(L"--id")) throw UsageError{L"wait-control needs --id"};
        int id = static_cast<int>(number(a, L"--id", 0));
        robot::WindowQuery q = query_of(a);
        DWORD timeout = timeout_of(a);
        // Searches before it checks the time, so a timeout of 0 still makes one pass; 120 gives
        // passes at 0, 50, 100 and 150. Only the sleeps are counted, not the time spent searching.
        // Windows are listed anew in each pass, so ones created meanwhile are found.
        for (DWORD waited = 0;; waited += robot::kPollMs) {
            for (HWND top : robot::find_windows(q))
                for (HWND child : robot::child_windows(top))
                    if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) {
                        out(hex(top));
                        return kOk;
                    }
            if (waited >= timeout) break;
            Sleep(robot::kPollMs);
        }
        err(L"timeout");
        return kFail;
    }
    if (c == L"list-rows") {
        // The rows of a shown list view with the id inside the window, one
        // line per row, columns separated by tabs.
        HWND top = select_window(a);
        if (!top) return kFail;
        int id = static_cast<int>(number(a, L"--id", 0, true));
        for (HWND child : robot::child_windows(top)) {
            // The first shown control with the id decides the result; if reading it fails, no
            // further one is tried.
            if (GetDlgCtrlID(child) != id || !IsWindowVisible(child)) continue;
            std::vector<std::vector<std::wstring>> rows;
            std::wstring e;
            if (!robot::read_list_view(child, rows, &e)) {
                err(e);
                return kFail;
            }
            // An empty list prints nothing and still succeeds, unlike a list view that was not
            // found.
            for (const auto& row : rows) {
                std::wstring line;
                // Cells are escaped before joining, so each raw tab is a column border, and empty
                // cells keep their place as two adjacent tabs.
                for (size_t i = 0; i < row.size(); ++i) line += (i ? L"\t" : L"") + escape(row[i]);
                out(line);
            }
            return kOk;
        }
        err(L"no list view " + a.get(L"--id"));
        return kFail;
    }
    if (c == L"select-row") {
        // Selects one row of a shown list view inside the window, as a click.
        HWND top = select_window(a);
        if (!top) return kFail;
        int id = static_cast<int>(number(a, L"--id", 0, true));
        int row = static_cast<int>(number(a, L"--row", 0, true));
        for (HWND child : robot::child_windows(top)) {
            if (GetDlgCtrlID(child) != id || !IsWindowVisible(child)) continue;
            std::wstring e;
            if (robot::select_list_row(child, row, &e)) return kOk;
            err(e);
            return kFail;
        }
        err(L"no list view " + a.get(L"--id"));
        return kFail;
    }
    if (c == L"wait-gone") {
        if (a.has(L"--hwnd")) {
            // Unlike in select_window there is no IsWindow check: a handle that no longer names a
            // window is the state being waited for.
            HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(number(a, L"--hwnd", 0)));
            // The comma expression writes the diagnostic and then yields kFail; the same form is
            // used in the commands below.
            return robot::wait_destroyed(h, timeout_of(a)) ? kOk : (err(L"timeout"), kFail);
        }
        return robot::wait_no_window(query_of(a), timeout_of(a)) ? kOk : (err(L"timeout"), kFail);
    }
    if (c == L"list-windows") {
        // Takes a single snapshot without waiting; no match means no output and exit code 0.
        for (HWND h : robot::find_windows(query_of(a))) {
            // A window that does not give its text is still listed, with an empty last field.
            out(hex(h) + L"\t" + std::to_wstring(robot::pid_of(h)) + L"\t" + escape(robot::class_of(h)) + L"\t" +
                (IsWindowVisible(h) ? L"visible" : L"hidden") + L"\t" + escape(robot::text_of(h).value_or(L"")));
        }
        return kOk;
    }
    if (c == L"count-windows") {
        out(std::to_wstring(robot::count_windows(query_of(a))));
        return kOk;
    }
    if (c == L"post" || c == L"send") {
        // The numbers are parsed before the window is looked for, so a mistyped one is reported at
        // once and not after a wait.
        auto msg = static_cast<UINT>(number(a, L"--msg", 0, true));
        auto wp = static_cast<WPARAM>(number(a, L"--wparam", 0));
        auto lp = static_cast<LPARAM>(number(a, L"--lparam", 0));
        HWND h = select_target(a);
        if (!h) return kFail;
        // Posting only queues the message, so there is no result to print; send waits for the
        // answer and prints it as a signed number.
        if (c == L"post") return robot::post(h, msg, wp, lp) ? kOk : (err(L"PostMessage failed"), kFail);
        LRESULT r = 0;
        if (!robot::send(h, msg, wp, lp, &r, timeout_of(a))) {
            err(L"SendMessageTimeout failed");
            return kFail;
        }
        out(std::to_wstring(static_cast<long long>(r)));
        return kOk;
    }
    if (c == L"text") {
        HWND h = select_target(a);
        if (!h) return kFail;
        auto t = robot::text_of(h);
        // No answer is a failure, whereas an empty text is a valid answer and prints an empty
        // line.
        if (!t) {
            err(L"the window did not answer WM_GETTEXT");
            return kFail;
        }
        out(escape(*t));
        return kOk;
    }
    if (c == L"set-text") {
        if (!a.has(L"--value")) throw UsageError{L"set-text needs --value"};
        HWND h = select_target(a);
        if (!h) return kFail;
        return robot::set_text(h, a.get(L"--value")) ? kOk : (err(L"WM_SETTEXT failed"), kFail);
    }
    if (c == L"click") {
        int id = static_cast<int>(number(a, L"--id", 0, true));
        HWND h = select_window(a);
        if (!h) return kFail;
        // The posted WM_COMMAND does not wait for its handler to finish, so exit code 0 here means
        // only that it was queued.
        if (a.has(L"--command")) return robot::command(h, id) ? kOk : (err(L"PostMessage failed"), kFail);
        // Looks the id up with robot::control alone, without the search through deeper children
        // that select_target adds.
        HWND b = robot::control(h, id);
        if (!b) {
            err(L"no control " + std::to_wstring(id));
            return kFail;
        }
        return robot::click(b) ? kOk : (err(L"BM_CLICK was not answered"), kFail);
    }
    if (c == L"rect") {
        HWND h = select_window(a);
        RECT rc;
        if (!h || !robot::window_rect(h, rc)) return kFail;
        out(std::to_wstring(rc.left) + L" " + std::to_wstring(rc.top) + L" " + std::to_wstring(rc.right) + L" " +
            std::to_wstring(rc.bottom));
        return kOk;
    }
    if (c == L"set-cursor") {
        // Coordinates may be negative, as on a monitor to the left of the primary one; number()
        // and the cast keep "-200" as -200.
        int x = static_cast<int>(number(a, L"--x", 0, true));
        int y = static_cast<int>(number(a, L"--y", 0, true));
        return SetCursorPos(x, y) ? kOk : (err(L"SetCursorPos failed"), kFail);
    }
    if (c == L"menu-items") {
        HWND m = menu_window(a);
        if (!m) return kFail;
        std::vector<robot::MenuItem> items;
        std::wstring why;
        if (!robot::read_menu(m, items, &why)) {
            err(L"cannot read the menu: " + why);
            return kFail;
        }
        for (const auto& it : items) out(std::to_wstring(it.id) + L"\t" + menu_flags(it) + L"\t" + escape(it.text));
        return kOk;
    }
    if (c == L"menu-pick") {
        auto id = static_cast<UINT>(number(a, L"--id", 0, true));
        HWND m = menu_window(a);
        if (!m) return kFail;
        std::wstring why;
        if (!robot::pick_menu_item(m, id, timeout_of(a), &why)) {
            err(L"cannot pick " + std::to_wstring(id) + L": " + why);
            return kFail;
        }
        return kOk;
    }
    if (c == L"menu-close") {
        HWND m = menu_window(a);
        if (!m) return kFail;
        return robot::close_menu(m, timeout_of(a)) ? kOk : (err(L"the menu stayed open"), kFail);
    }
    if (c == L"msgbox" || c == L"msgbox-answer") {
        int button = 0;
        if (c == L"msgbox-answer") {
            if (!a.has(L"--button")) throw UsageError{L"msgbox-answer needs --button"};
            // The name is resolved before the wait, so an unknown one ends as a usage error
            // without a box having to appear. 0 serves as the mark for unknown.
            button = robot::button_id_from_name(a.get(L"--button"));
            if (!button) throw UsageError{L"unknown button " + a.get(L"--button")};
        }
        HWND d = robot::wait_message_box(static_cast<DWORD>(number(a, L"--pid", 0)), timeout_of(a));
        if (!d) {
            err(L"no message box appeared");
            return kFail;
        }
        if (c == L"msgbox-answer") {
            // Checked first so that a missing button gets its own message instead of looking like
            // a box that would not close.
            if (!robot::control(d, button)) {
                err(L"the message box has no button " + a.get(L"--button"));
                return kFail;
            }
            return robot::answer_message_box(d, button, timeout_of(a)) ? kOk
                                                                       : (err(L"the message box stayed open"), kFail);
        }
        robot::MessageBoxInfo info;
        std::wstring error;
        // Passes --timeout explicitly, so the default here is 5000 and not the library's
        // kMessageBoxReadMs.
        if (!robot::read_message_box(d, info, timeout_of(a), &error)) {
            err(L"cannot read the message box: " + error);
            return kFail;
        }
        // Each line starts with its kind. Escaping keeps a message of several lines on one output
        // line.
        out(L"title\t" + escape(info.title));
        out(L"text\t" + escape(info.text));
        for (const auto& b : info.buttons) {
            // The name comes from the id and does not depend on the caption's language; an id
            // without a name prints "-".
            const wchar_t* name = robot::button_name(b.id);
            out(L"button\t" + std::to_wstring(b.id) + L"\t" + (name ? name : L"-") + L"\t" + escape(b.text));
        }
        return kOk;
    }
    throw UsageError{L"unknown command " + c};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        Args a = parse(argc, argv);
        // Tested before run, which does not know these names. Requested help goes to stdout with
        // exit code 0; after a mistake the same text goes to stderr, leaving stdout to results.
        if (a.command == L"help" || a.command == L"--help") {
            write_to(STD_OUTPUT_HANDLE, kUsageText);
            return kOk;
        }
        return run(a);
    } catch (const UsageError& e) {
        err(e.what);
        write_to(STD_ERROR_HANDLE, kUsageText);
        return kUsage;
    }
}
