// robot: drives GUI programs under test from another process.
#include "robot.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace robot {

namespace {

// Sleeps one poll period and tells whether the deadline is still ahead.
class Deadline {
public:
    // Times are taken from the 64-bit tick count and compared as elapsed time, so no wrap-around
    // has to be handled.
    explicit Deadline(DWORD timeout_ms) : start_(GetTickCount64()), timeout_(timeout_ms) {}
    bool expired() const { return GetTickCount64() - start_ >= timeout_; }
    // Meant for the end of a do-while loop: the body runs at least once, even with a timeout of 0,
    // and runs once more after the last sleep. The total wait can therefore exceed the timeout by
    // about one poll period.
    bool sleep_again() const {
        if (expired()) return false;
        Sleep(kPollMs);
        return true;
    }

private:
    ULONGLONG start_;
    ULONGLONG timeout_;
};

// Compares without regard to case and without locale rules, as Windows does for environment and
// module names.
bool equal_ci(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring env_name(const std::wstring& entry) {
    // "=C:=C:\dir" entries keep their leading '=' in the name.
    size_t eq = entry.find(L'=', 1);
    // The search starts at index 1, so "=C:=C:\dir" gives "=C:" and "PATH=x" gives "PATH". An
    // entry without a further '=' is returned whole.
    return entry.substr(0, eq);
}

// Builds a block for CreateProcessW from the robot's own environment plus the additions. An
// addition replaces entries of the same name in any case, and of two additions with one name the
// later wins.
std::vector<wchar_t> build_environment(const std::vector<std::pair<std::wstring, std::wstring>>& additions) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a row of null-terminated strings ended by an empty one, which is where the
        // loop stops.
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : additions) {
        std::erase_if(entries, [&](const std::wstring& e) { return equal_ci(env_name(e), name); });
        entries.push_back(name + L"=" + value);
    }
    // Windows expects the block sorted by name without regard to case, so the additions cannot
    // just stay at the end.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> block;
    for (const auto& e : entries) {
        block.insert(block.end(), e.begin(), e.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    // An empty block still needs two nulls. With entries, the last string's null and the closing
    // one already make the pair: A=1 and B=2 become A=1\0B=2\0\0.
    if (block.size() == 1) block.push_back(L'\0');
    return block;
}

// Fields left null, zero or unset do not restrict the search. The title is tested last because
// text_of sends messages to the window and may wait seconds for one that does not answer, while
// the earlier tests send nothing.
bool matches(HWND hwnd, const WindowQuery& q) {
    if (q.pid && pid_of(hwnd) != q.pid) return false;
    if (q.visible_only && !IsWindowVisible(hwnd)) return false;
    if (q.owner && GetWindow(hwnd, GW_OWNER) != q.owner) return false;
    if (q.class_name && class_of(hwnd) != *q.class_name) return false;
    if (q.title) {
        auto t = text_of(hwnd);
        if (!t || *t != *q.title) return false;
    }
    return true;
}

// Shared by EnumWindows and EnumChildWindows. lparam points to the caller's vector, which stays
// valid because both calls finish before they return; TRUE keeps the enumeration going.
BOOL CALLBACK collect_window(HWND hwnd, LPARAM lparam) {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(hwnd);
    return TRUE;
}

// ------------------------------------------------------------ remote calls
//
// Menus live in the memory of the process that made them; under Wine the
// menu functions refuse a handle of another process. So the functions run in
// the owner process: a small stub is written into that process, and each call
// is one remote thread that runs the stub with a block naming the function
// and up to four arguments. The stub stores the return value in the block.
//
// Block layout (8-byte slots for either width):
//   +0 function, +8 arg1, +16 arg2, +24 arg3, +32 arg4, +40 result.

#if defined(_M_X64) || defined(__x86_64__)
const unsigned char kCallStub[] = {
    0x53,                    // push rbx
    0x48, 0x83, 0xEC, 0x20,  // sub rsp, 0x20
    0x48, 0x89, 0xCB,        // mov rbx, rcx
    0x48, 0x8B, 0x4B, 0x08,  // mov rcx, [rbx+8]
    0x48, 0x8B, 0x53, 0x10,  // mov rdx, [rbx+16]
    0x4C, 0x8B, 0x43, 0x18,  // mov r8,  [rbx+24]
    0x4C, 0x8B, 0x4B, 0x20,  // mov r9,  [rbx+32]
    0xFF, 0x13,              // call [rbx]
    0x48, 0x89, 0x43, 0x28,  // mov [rbx+40], rax
    0x31, 0xC0,              // xor eax, eax
    0x48, 0x83, 0xC4, 0x20,  // add rsp, 0x20
    0x5B,                    // pop rbx
    0xC3,                    // ret
};
#else
// The stub has the robot's own word size, which is why open() turns down a target with another
// one. Slots stay eight bytes wide here, so the low half of a slot carries a 32-bit value.
const unsigned char kCallStub[] = {
    0x53,                                      // push ebx
    0x8B, 0x5C, 0x24, 0x08,                    // mov ebx, [esp+8]
    0xFF, 0x73, 0x20,                          // push [ebx+32]
    0xFF, 0x73, 0x18,                          // push [ebx+24]
    0xFF, 0x73, 0x10,                          // push [ebx+16]
    0xFF, 0x73, 0x08,                          // push [ebx+8]
    0xFF, 0x13,                                // call [ebx] (stdcall)
    0x89, 0x43, 0x28,                          // mov [ebx+40], eax
    0xC7, 0x43, 0x2C, 0x00, 0x00, 0x00, 0x00,  // mov dword [ebx+44], 0
    0x31, 0xC0,                                // xor eax, eax
    0x5B,                                      // pop ebx
    0xC2, 0x04, 0x00,                          // ret 4
};
#endif

// Runs user32 functions inside another process. open() must succeed before anything else is used.
// One allocation in the target holds the stub at 0, the call block at 64 and the scratch data from
// 128 on; since there is a single block, calls must follow one another.
class RemoteCaller {
public:
    static constexpr size_t kBlock = 64;
    static constexpr size_t kData = 128;  // caller's scratch area starts here
    static constexpr size_t kSize = 64 * 1024;
    static constexpr DWORD kCallTimeoutMs = 5000;

    // After a call that timed out, the memory stays in the target: freeing it could pull the stub
    // from under a running thread. This also cleans up after an open() that failed halfway.
    ~RemoteCaller() {
        if (mem_ && !leak_) VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }

    bool open(DWORD pid, std::wstring* error) {
        process_ = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                   PROCESS_VM_READ | PROCESS_VM_WRITE | SYNCHRONIZE,
                               FALSE, pid);
        if (!process_) return fail(error, L"OpenProcess", GetLastError());
        BOOL ours = FALSE, theirs = FALSE;
        IsWow64Process(GetCurrentProcess(), &ours);
        IsWow64Process(process_, &theirs);
        // Stub, pointers and structures such as MENUITEMINFOW are passed in the robot's own
        // layout, so both processes must agree on the word size.
        if (ours != theirs) {
            if (error) *error = L"the target process has another word size than the robot";
            return false;
        }
        user32_ = remote_module_base(pid, L"user32.dll");
        if (!user32_) return fail(error, L"finding user32.dll in the target", GetLastError());
        mem_ = static_cast<unsigned char*>(
            VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
        if (!mem_) return fail(error, L"VirtualAllocEx", GetLastError());
        if (!write(0, kCallStub, sizeof kCallStub)) return fail(error, L"WriteProcessMemory", GetLastError());
        // The stub was written as data; the flush makes sure the processor does not run stale
        // instructions from that range.
        FlushInstructionCache(process_, mem_, sizeof kCallStub);
        return true;
    }

    // Address in the target of an export of user32.dll.
    uint64_t user32_proc(const char* name) const {
        // The export's offset from the local module base is added to the base in the target. With
        // a local base of 0x10000000, an export at 0x10001234 and a target base of 0x20000000, the
        // result is 0x20001234. This needs the same user32.dll in both processes. A missing export
        // gives 0, which call() reports.
        HMODULE local = GetModuleHandleW(L"user32.dll");
        auto* p = reinterpret_cast<unsigned char*>(GetProcAddress(local, name));
        if (!p) return 0;
        return reinterpret_cast<uint64_t>(user32_) + static_cast<uint64_t>(p - reinterpret_cast<unsigned char*>(local));
    }

    // The result is an address in the target: it may be passed to a remote call or put in a
    // structure, but not dereferenced here. Offsets count from the scratch area, so 0 is byte 128
    // of the allocation.
    uint64_t data_address(size_t offset) const { return reinterpret_cast<uint64_t>(mem_ + kData + offset); }
    bool write_data(size_t offset, const void* data, size_t size) {
        return kData + offset + size <= kSize && write(kData + offset, data, size);
    }
    bool read_data(size_t offset, void* data, size_t size) const {
        if (kData + offset + size > kSize) return false;
        SIZE_T done = 0;
        return ReadProcessMemory(process_, mem_ + kData + offset, data, size, &done) && done == size;
    }

    // Writes the block, starts a thread at the stub with the block's address as its parameter,
    // waits, and reads the block back. The result travels in the block because a thread's exit
    // code has only 32 bits. After a timeout the object should not be used for more calls, as the
    // old thread may still read or write the block.
    bool call(uint64_t fn, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t* result, std::wstring* error) {
        uint64_t block[6] = {fn, a1, a2, a3, a4, 0};
        if (!fn) {
            if (error) *error = L"function not found";
            return false;
        }
        if (!write(kBlock, block, sizeof block)) return fail(error, L"WriteProcessMemory", GetLastError());
        HANDLE thread = CreateRemoteThread(process_, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(mem_),
                                           mem_ + kBlock, 0, nullptr);
        if (!thread) return fail(error, L"CreateRemoteThread", GetLastError());
        DWORD w = WaitForSingleObject(thread, kCallTimeoutMs);
        // Closing the handle does not stop the thread; it only gives up the robot's reference.
        CloseHandle(thread);
        if (w != WAIT_OBJECT_0) {
            leak_ = true;  // the thread may still use the memory
            if (error) *error = L"the call in the target process did not finish";
            return false;
        }
        SIZE_T done = 0;
        if (!ReadProcessMemory(process_, mem_ + kBlock, block, sizeof block, &done))
            return fail(error, L"ReadProcessMemory", GetLastError());
        if (result) *result = block[5];
        return true;
    }

private:
    static bool fail(std::wstring* error, const wchar_t* what, DWORD code) {
        if (error) *error = std::wstring(what) + L" failed, error " + std::to_wstring(code);
        return false;
    }

    // A partial write counts as failure, so later steps never work with half a structure.
    bool write(size_t offset, const void* data, size_t size) {
        SIZE_T done = 0;
        return WriteProcessMemory(process_, mem_ + offset, data, size, &done) && done == size;
    }

    static HMODULE remote_module_base(DWORD pid, const wchar_t* name) {
        HANDLE snap = INVALID_HANDLE_VALUE;
        // Taking a module snapshot can fail with ERROR_BAD_LENGTH while the target loads or
        // unloads modules; that error is worth another try, up to five in all. Any other error
        // ends the loop at once.
        for (int attempt = 0; attempt < 5 && snap == INVALID_HANDLE_VALUE; ++attempt) {
            snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
            if (snap == INVALID_HANDLE_VALUE && GetLastError() == ERROR_BAD_LENGTH) continue;
            if (snap == INVALID_HANDLE_VALUE) break;
        }
        HMODULE base = nullptr;
        if (snap != INVALID_HANDLE_VALUE) {
            MODULEENTRY32W me{};
            me.dwSize = sizeof me;
            for (BOOL ok = Module32FirstW(snap, &me); ok && !base; ok = Module32NextW(snap, &me))
                if (equal_ci(me.szModule, name)) base = me.hModule;
            CloseHandle(snap);
        }
        return base;
    }

    HANDLE process_ = nullptr;
    unsigned char* mem_ = nullptr;
    HMODULE user32_ = nullptr;
    bool leak_ = false;
};

// Null when the window does not answer within two seconds or has no menu. The handle belongs to
// the window's process, so the menu functions may refuse it here.
HMENU menu_of_window(HWND menu_window) {
    LRESULT r = 0;
    if (!send(menu_window, 0x01E1 /* MN_GETHMENU */, 0, 0, &r, 2000)) return nullptr;
    return reinterpret_cast<HMENU>(r);
}

MenuItem item_from_info(UINT pos, const MENUITEMINFOW& mii, std::wstring text) {
    MenuItem it;
    it.position = pos;
    it.separator = (mii.fType & MFT_SEPARATOR) != 0;
    it.popup = mii.hSubMenu != nullptr;
    // Separators and submenus get id 0, as they are no commands that could be picked.
    it.id = (it.separator || it.popup) ? 0 : mii.wID;
    it.is_default = (mii.fState & MFS_DEFAULT) != 0;
    // Disabled items count as grayed too, so pick_menu_item refuses both.
    it.grayed = !it.separator && (mii.fState & (MFS_GRAYED | MFS_DISABLED)) != 0;
    it.checked = (mii.fState & MFS_CHECKED) != 0;
    it.highlighted = (mii.fState & MFS_HILITE) != 0;
    // Bitmap and owner-drawn items have no string to show, so their text stays empty.
    if (!it.separator && !(mii.fType & MFT_BITMAP) && !(mii.fType & MFT_OWNERDRAW)) it.text = std::move(text);
    return it;
}

// Asks for just the fields that item_from_info uses.
constexpr UINT kItemMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
// In characters, with the terminating null. As UTF-16 this takes 8192 bytes, which fits in the
// remote scratch area behind the structure.
constexpr UINT kMaxText = 4096;

// In our own process (or where menus are shared between processes).
bool read_menu_direct(HMENU menu, std::vector<MenuItem>& items) {
    // A negative count means the handle is not usable here, which sends read_menu to the remote
    // way. When an item fails later on, items already holds the ones before it, so the caller has
    // to clear the list.
    int count = GetMenuItemCount(menu);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        wchar_t buf[kMaxText];
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = kItemMask;
        mii.dwTypeData = buf;
        // cch is both input and output: the call replaces the buffer size with the text length, so
        // the structure is set up afresh for each item.
        mii.cch = kMaxText;
        buf[0] = 0;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii)) return false;
        items.push_back(item_from_info(i, mii, buf));
    }
    return true;
}

// Does the work of read_menu_direct through calls in the owner process. Each item needs a
// structure written to the target, one remote call, and then the structure and its text read back.
// Any failure ends the reading, and the caller goes out of scope without another call.
bool read_menu_remote(DWORD pid, HMENU menu, std::vector<MenuItem>& items, std::wstring* error) {
    RemoteCaller rc;
    if (!rc.open(pid, error)) return false;
    const auto h = reinterpret_cast<uint64_t>(menu);
    uint64_t r = 0;
    if (!rc.call(rc.user32_proc("GetMenuItemCount"), h, 0, 0, 0, &r, error)) return false;
    // The function returns a 32-bit int, so only the low half counts: 0x00000000FFFFFFFF becomes
    // -1.
    int count = static_cast<int>(static_cast<uint32_t>(r));
    if (count < 0) {
        if (error) *error = L"the menu is gone";
        return false;
    }
    const uint64_t get_info = rc.user32_proc("GetMenuItemInfoW");
    // Leaves room for the structure at offset 0, with the text buffer behind it.
    constexpr size_t kTextOffset = 256;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = kItemMask;
        // The pointer must be valid where GetMenuItemInfoW runs. After the read-back it still is
        // an address in the target, so the text is fetched separately and handed to
        // item_from_info.
        mii.dwTypeData = reinterpret_cast<LPWSTR>(rc.data_address(kTextOffset));
        mii.cch = kMaxText;
        const wchar_t empty = 0;
        if (!rc.write_data(0, &mii, sizeof mii) || !rc.write_data(kTextOffset, &empty, sizeof empty)) {
            if (error) *error = L"WriteProcessMemory failed";
            return false;
        }
        if (!rc.call(get_info, h, static_cast<uint64_t>(i), TRUE, rc.data_address(0), &r, error)) return false;
        if (!static_cast<uint32_t>(r)) {
            if (error) *error = L"GetMenuItemInfoW failed in the target for item " + std::to_wstring(i);
            return false;
        }
        if (!rc.read_data(0, &mii, sizeof mii)) {
            if (error) *error = L"ReadProcessMemory failed";
            return false;
        }
        // The length comes from the other process and is capped at 4095 characters, so the read
        // stays within the text buffer. The cut at the first null below also covers a length that
        // is larger than the text.
        std::wstring text(std::min<UINT>(mii.cch, kMaxText - 1), L'\0');
        if (!text.empty() && !rc.read_data(kTextOffset, text.data(), text.size() * sizeof(wchar_t))) {
            if (error) *error = L"ReadProcessMemory failed";
            return false;
        }
        text.resize(wcsnlen(text.c_str(), text.size()));
        items.push_back(item_from_info(i, mii, std::move(text)));
    }
    return true;
}

void post_key(HWND hwnd, UINT vk) {
    // The low word is a repeat count of 1, and the scan code starts at bit 16: scan code 0x1C
    // gives 0x001C0001. The message is posted, so the callers have to poll for its effect.
    LPARAM lp = 1 | (static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
    PostMessageW(hwnd, WM_KEYDOWN, vk, lp);
}

// A hidden menu window counts as gone even while its handle is still valid.
bool menu_gone(HWND menu_window) { return !IsWindow(menu_window) || !IsWindowVisible(menu_window); }

// An empty result means that no item is highlighted, as in a menu that has just opened; it differs
// from position 0.
std::optional<UINT> highlighted_position(const std::vector<MenuItem>& items) {
    for (const auto& it : items)
        if (it.highlighted) return it.position;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- processes

bool start_process(const std::wstring& command_line, const std::wstring& work_dir,
                   const std::vector<std::pair<std::wstring, std::wstring>>& env_additions, Process& out, DWORD* error,
                   bool inherit_std_handles) {
    // CreateProcessW may write to the command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> cmd(command_line.begin(), command_line.end());
    cmd.push_back(L'\0');
    std::vector<wchar_t> env;
    // Without additions env stays empty, and the null pointer passed below lets the child inherit
    // the robot's environment unchanged.
    if (!env_additions.empty()) env = build_environment(env_additions);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!inherit_std_handles) {
        // Wine would otherwise hand our standard handles to the child, and a
        // script reading our output through a pipe would wait for the child.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
    }
    PROCESS_INFORMATION pi{};
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is made of wide characters; without
    // it the block would be taken as ANSI text. With inherit_std_handles set, the child gets all
    // inheritable handles of the robot, not only the standard ones.
    BOOL ok =
        CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, inherit_std_handles, CREATE_UNICODE_ENVIRONMENT,
                       env.empty() ? nullptr : env.data(), work_dir.empty() ? nullptr : work_dir.c_str(), &si, &pi);
    if (!ok) {
        if (error) *error = GetLastError();
        return false;
    }
    // The caller now owns both handles and gives them back with close_process.
    out.process = pi.hProcess;
    out.thread = pi.hThread;
    out.pid = pi.dwProcessId;
    out.tid = pi.dwThreadId;
    return true;
}

bool open_process(DWORD pid, Process& out) {
    // The old contents are dropped without closing any handles, so out should not hold open ones.
    // No thread handle is opened; close_process copes with that.
    out = Process{};
    // These rights are what wait_process, kill_process and reading the exit code need.
    out.process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    if (!out.process) return false;
    out.pid = pid;
    return true;
}

WaitResult wait_process(const Process& p, DWORD timeout_ms, DWORD* exit_code) {
    // The wait comes first because the exit code alone cannot tell a running process from one that
    // ended with 259 (STILL_ACTIVE). A timeout of 0 just asks for the state.
    DWORD w = WaitForSingleObject(p.process, timeout_ms);
    if (w == WAIT_TIMEOUT) return WaitResult::timeout;
    if (w != WAIT_OBJECT_0) return WaitResult::failed;
    DWORD code = 0;
    if (!GetExitCodeProcess(p.process, &code)) return WaitResult::failed;
    // Written only when the process has exited; a timeout or failure leaves the caller's value
    // alone.
    if (exit_code) *exit_code = code;
    return WaitResult::exited;
}

bool kill_process(const Process& p, UINT exit_code) {
    if (!TerminateProcess(p.process, exit_code)) return false;
    // TerminateProcess only starts the ending, so the wait makes sure the process is gone. False
    // can also mean that it took longer than five seconds.
    return WaitForSingleObject(p.process, 5000) == WAIT_OBJECT_0;
}

void close_process(Process& p) {
    if (p.thread) CloseHandle(p.thread);
    if (p.process) CloseHandle(p.process);
    // The reset keeps a second call from closing the same handles again. Closing them does not end
    // the process.
    p = Process{};
}

// ------------------------------------------------------------------ windows

std::vector<HWND> find_windows(const WindowQuery& q) {
    std::vector<HWND> all;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&all));
    // EnumWindows does not report message-only windows, so they are gathered by walking the
    // children of HWND_MESSAGE, each search starting after the last hit. They come behind the
    // top-level windows in the result.
    for (HWND h = nullptr; (h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr)) != nullptr;) all.push_back(h);
    std::vector<HWND> found;
    for (HWND h : all)
        if (matches(h, q)) found.push_back(h);
    return found;
}

HWND find_window(const WindowQuery& q) {
    auto v = find_windows(q);
    return v.empty() ? nullptr : v.front();
}

size_t count_windows(const WindowQuery& q) { return find_windows(q).size(); }

HWND wait_window(const WindowQuery& q, DWORD timeout_ms) {
    Deadline d(timeout_ms);
    do {
        // The first search runs before any sleep, so a window that is already there is returned at
        // once.
        if (HWND h = find_window(q)) return h;
    } while (d.sleep_again());
    return nullptr;
}

bool wait_no_window(const WindowQuery& q, DWORD timeout_ms) {
    Deadline d(timeout_ms);
    do {
        if (!find_window(q)) return true;
    } while (d.sleep_again());
    return false;
}

bool wait_destroyed(HWND hwnd, DWORD timeout_ms) {
    Deadline d(timeout_ms);
    // Asks for the handle itself to become invalid; a window that is merely hidden does not count
    // here.
    do {
        if (!IsWindow(hwnd)) return true;
    } while (d.sleep_again());
    return false;
}

std::wstring class_of(HWND hwnd) {
    wchar_t buf[256];
    int n = GetClassNameW(hwnd, buf, 256);
    // A failed call returns 0, for instance when the window is gone, and gives an empty name.
    return std::wstring(buf, n > 0 ? n : 0);
}

DWORD pid_of(HWND hwnd) {
    // Stays 0 for a window that no longer exists, so such a window fails a query that names a
    // process.
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

bool window_rect(HWND hwnd, RECT& rc) { return GetWindowRect(hwnd, &rc) != FALSE; }

std::vector<HWND> child_windows(HWND parent) {
    std::vector<HWND> v;
    // This reports all descendants, not only direct children, so controls nested in other controls
    // are in the list too.
    EnumChildWindows(parent, collect_window, reinterpret_cast<LPARAM>(&v));
    return v;
}

// ------------------------------------------------------------ messages, text

bool send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result, DWORD timeout_ms) {
    DWORD_PTR r = 0;
    // The timeout keeps the robot from hanging with the program under test, and SMTO_ABORTIFHUNG
    // gives up early on a window known to hang. On failure *result is not written. The receiver
    // may still handle the message after a timeout.
    if (!SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_ABORTIFHUNG, timeout_ms, &r)) return false;
    if (result) *result = static_cast<LRESULT>(r);
    return true;
}

bool post(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // True means that the message was queued, not that it was handled.
    return PostMessageW(hwnd, msg, wparam, lparam) != FALSE;
}

// Uses messages because GetWindowTextW does not fetch the text of a control in another process;
// the system copies the buffer of WM_GETTEXT across. No value means that the window did not
// answer, which differs from an empty text. The two messages may take two seconds each.
std::optional<std::wstring> text_of(HWND hwnd) {
    LRESULT len = 0;
    if (!send(hwnd, WM_GETTEXTLENGTH, 0, 0, &len, 2000)) return std::nullopt;
    // The 64 extra characters hold the null and some growth of the text between the two messages:
    // a length of 10 gives a buffer of 74.
    std::wstring buf(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 64, L'\0');
    LRESULT got = 0;
    if (!send(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), &got, 2000)) return std::nullopt;
    // The reported count is clamped to the buffer before use, and the text ends at the first null
    // within it.
    buf.resize(wcsnlen(buf.c_str(), std::min<size_t>(static_cast<size_t>(std::max<LRESULT>(got, 0)), buf.size())));
    return buf;
}

bool set_text(HWND hwnd, const std::wstring& text) {
    LRESULT r = 0;
    // Both the delivery and the window's own nonzero reply are needed for success.
    return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &r) && r;
}

HWND control(HWND parent, int id) { return GetDlgItem(parent, id); }

// Returns after the button's handler has run. A handler that opens a modal dialog does not come
// back in time, so false does not prove that the click had no effect.
bool click(HWND button) { return send(button, BM_CLICK, 0, 0); }

bool command(HWND parent, int id) {
    HWND button = GetDlgItem(parent, id);
    // Posted, so a handler that opens a modal dialog does not block the robot. The message looks
    // like a real click notification: BN_CLICKED is 0, so for id 1 wparam is just 1.
    return post(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// ---------------------------------------------------------------- popup menus

HWND wait_menu(DWORD timeout_ms, DWORD pid) {
    WindowQuery q;
    q.class_name = kMenuClass;
    q.visible_only = true;
    // A pid of 0 accepts a menu of any process.
    q.pid = pid;
    return wait_window(q, timeout_ms);
}

bool read_menu(HWND menu_window, std::vector<MenuItem>& items, std::wstring* error) {
    items.clear();
    HMENU menu = menu_of_window(menu_window);
    if (!menu) {
        if (error) *error = L"the menu window does not name its menu (MN_GETHMENU)";
        return false;
    }
    // The direct way costs no access to the other process, so it is tried first. It may leave some
    // items behind when it fails, hence the second clear.
    if (read_menu_direct(menu, items)) return true;
    items.clear();
    return read_menu_remote(pid_of(menu_window), menu, items, error);
}

// Picks an item of this menu level only; one in a submenu needs that submenu's window. The one
// deadline covers both moving the highlight and waiting for the menu to close.
bool pick_menu_item(HWND menu_window, UINT id, DWORD timeout_ms, std::wstring* error) {
    auto fail = [&](std::wstring why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::vector<MenuItem> items;
    if (!read_menu(menu_window, items, error)) return false;
    auto target = std::find_if(items.begin(), items.end(),
                               [&](const MenuItem& it) { return !it.separator && !it.popup && it.id == id; });
    if (target == items.end()) return fail(L"no item with id " + std::to_wstring(id));
    if (target->grayed) return fail(L"item " + std::to_wstring(id) + L" is grayed");
    // Kept as a plain number because items is replaced during the walk, which makes target
    // invalid.
    const UINT want = target->position;

    // Walk the highlight there with the arrow keys, checking each step.
    Deadline d(timeout_ms);
    // Ends a walk that never arrives, for example when the highlight jumps over the item. Six
    // items allow 16 steps.
    const size_t max_steps = 2 * items.size() + 4;
    for (size_t step = 0;; ++step) {
        auto cur = highlighted_position(items);
        if (cur && *cur == want) break;
        if (step >= max_steps) return fail(L"could not move the highlight to the item");
        // With no highlight yet, Down is used to get one. After that the key depends on which side
        // of the item the highlight stands, so an overshoot is walked back.
        post_key(menu_window, (!cur || *cur < want) ? VK_DOWN : VK_UP);
        for (;;) {
            if (!d.sleep_again()) return fail(L"timeout while moving the highlight");
            if (menu_gone(menu_window)) return fail(L"the menu closed");
            std::vector<MenuItem> now;
            if (!read_menu(menu_window, now, error)) return false;
            // The next key waits until this one has moved the highlight. Otherwise keys would pile
            // up in the queue and carry it past the item.
            if (highlighted_position(now) != cur) {
                items = std::move(now);
                break;
            }
        }
    }
    post_key(menu_window, VK_RETURN);
    do {
        // Success means that the menu closed after Enter; whether the program carried out the
        // command is for the caller to check.
        if (menu_gone(menu_window)) return true;
    } while (d.sleep_again());
    return fail(L"the menu did not close after Enter");
}

bool close_menu(HWND menu_window, DWORD timeout_ms) {
    // Escape closes one level; send it to the innermost open level of the
    // menu's thread until none is left.
    const DWORD tid = GetWindowThreadProcessId(menu_window, nullptr);
    WindowQuery q;
    q.class_name = kMenuClass;
    q.visible_only = true;
    q.pid = pid_of(menu_window);
    Deadline d(timeout_ms);
    HWND last = nullptr;
    ULONGLONG last_post = 0;
    do {
        HWND top = nullptr;
        // The first hit is taken as the innermost level, since top-level windows are listed from
        // the top of the z-order down.
        for (HWND h : find_windows(q))
            if (GetWindowThreadProcessId(h, nullptr) == tid) {
                top = h;
                break;
            }
        if (!top) return true;
        // A level gets one Escape, and another only after half a second without effect. Sending
        // one on each poll could leave surplus keys for whatever is on top once the menu has
        // closed.
        if (top != last || GetTickCount64() - last_post > 500) {
            post_key(top, VK_ESCAPE);
            last = top;
            last_post = GetTickCount64();
        }
    } while (d.sleep_again());
    return false;
}

// ------------------------------------------------------------- message boxes

namespace {

// The dialog class is shared by other dialogs, so the contents decide: the text control, at least
// one button, and nothing but buttons and statics. An edit field, for example, rules a dialog out.
bool looks_like_message_box(HWND dialog) {
    if (!GetDlgItem(dialog, kMessageBoxTextId)) return false;
    bool button = false;
    for (HWND c : child_windows(dialog)) {
        std::wstring cls = class_of(c);
        if (equal_ci(cls, L"Button"))
            button = true;
        else if (!equal_ci(cls, L"Static"))
            return false;
    }
    return button;
}

}  // namespace

HWND wait_message_box(DWORD pid, DWORD timeout_ms) {
    WindowQuery q;
    q.class_name = kDialogClass;
    q.pid = pid;
    q.visible_only = true;
    Deadline d(timeout_ms);
    do {
        // The contents are tested anew on each round, so a box found before its controls exist is
        // recognised later.
        for (HWND h : find_windows(q))
            if (looks_like_message_box(h)) return h;
    } while (d.sleep_again());
    return nullptr;
}

namespace {

// One reading of a message box; false when a part of it does not answer or
// it has no button yet.
bool read_message_box_once(HWND dialog, MessageBoxInfo& info) {
    info = MessageBoxInfo{};
    info.hwnd = dialog;
    auto title = text_of(dialog);
    HWND static_text = GetDlgItem(dialog, kMessageBoxTextId);
    auto text = static_text ? text_of(static_text) : std::nullopt;
    if (!title || !text) return false;
    info.title = *title;
    info.text = *text;
    for (HWND c : child_windows(dialog)) {
        // Hidden buttons are skipped, as a user could not press them.
        if (!equal_ci(class_of(c), L"Button") || !IsWindowVisible(c)) continue;
        auto label = text_of(c);
        if (!label) return false;
        info.buttons.push_back({GetDlgCtrlID(c), *label, c});
    }
    return !info.buttons.empty();
}

// The order and the handles of the buttons count too, so a button that was created anew makes two
// readings differ even when its label is the same.
bool same_message_box(const MessageBoxInfo& a, const MessageBoxInfo& b) {
    if (a.title != b.title || a.text != b.text || a.buttons.size() != b.buttons.size()) return false;
    for (size_t i = 0; i < a.buttons.size(); ++i)
        if (a.buttons[i].id != b.buttons[i].id || a.buttons[i].text != b.buttons[i].text ||
            a.buttons[i].hwnd != b.buttons[i].hwnd)
            return false;
    return true;
}

}  // namespace

// Accepts a reading only when the one before it was equal, so a box that is still being filled in
// is not reported half done. That takes at least one poll period: a timeout of 0 gives false even
// for a steady box. info is written only on success.
bool read_message_box(HWND dialog, MessageBoxInfo& info, DWORD timeout_ms, std::wstring* error) {
    MessageBoxInfo last, now;
    bool have_last = false, answered = false;
    Deadline d(timeout_ms);
    do {
        if (!IsWindow(dialog)) {
            if (error) *error = L"the message box closed before it could be read";
            return false;
        }
        if (read_message_box_once(dialog, now)) {
            // Remembers that at least one reading was complete, which decides between the two
            // messages at the end.
            answered = true;
            if (have_last && same_message_box(now, last)) {
                info = now;
                return true;
            }
            last = now;
            have_last = true;
        } else {
            // Only consecutive readings are compared, so a failed one starts the count again.
            have_last = false;
        }
    } while (d.sleep_again());
    if (error)
        *error = answered ? L"the message box kept changing for " + std::to_wstring(timeout_ms) + L" ms"
                          : L"the message box did not answer (title, text and a button) within " +
                                std::to_wstring(timeout_ms) + L" ms";
    return false;
}

bool answer_message_box(HWND dialog, int button_id, DWORD timeout_ms) {
    HWND button = GetDlgItem(dialog, button_id);
    if (!button) return false;
    // When the click is not confirmed in time, the command is posted to the dialog as a second way
    // to the same answer.
    if (!click(button)) command(dialog, button_id);
    // A box that was hidden but not destroyed counts as answered as well.
    return wait_destroyed(dialog, timeout_ms) || !IsWindowVisible(dialog);
}

namespace {
// Used in both directions: name to id without regard to case, and id to name in this spelling.
constexpr std::pair<int, const wchar_t*> kButtons[] = {
    {IDOK, L"OK"},
    {IDCANCEL, L"CANCEL"},
    {IDABORT, L"ABORT"},
    {IDRETRY, L"RETRY"},
    {IDIGNORE, L"IGNORE"},
    {IDYES, L"YES"},
    {IDNO, L"NO"},
    {IDCLOSE, L"CLOSE"},
    {IDHELP, L"HELP"},
    {IDTRYAGAIN, L"TRYAGAIN"},
    {IDCONTINUE, L"CONTINUE"},
};
}  // namespace

int button_id_from_name(const std::wstring& name) {
    for (const auto& [id, n] : kButtons)
        if (equal_ci(name, n)) return id;
    // Only digits are taken as a number: "7" gives 7, while "-1", an empty name or an unknown word
    // gives 0, which stands for no button.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) { return std::iswdigit(c); }))
        return _wtoi(name.c_str());
    return 0;
}

const wchar_t* button_name(int id) {
    for (const auto& [i, n] : kButtons)
        if (i == id) return n;
    // Null for an id outside the table. The names are literals, so the caller must not free them.
    return nullptr;
}

// ------------------------------------------------------------------ list views

namespace {

// A block of memory in the list view's process, for messages that carry
// pointers. Both programs have the same width here (both x86_64 under wine64).
class RemoteBlock {
public:
    RemoteBlock(HWND hwnd, size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        // If the process cannot be opened, mem_ stays null and ok() is false; the destructor copes
        // with either half missing.
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_)
            mem_ =
                static_cast<BYTE*>(VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteBlock() {
        // The memory has to be freed before the handle that gives access to it is closed.
        if (mem_) VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    // A copy would free the same memory and close the same handle twice.
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;
    bool ok() const { return mem_ != nullptr; }
    // An address in the other process, to be sent in messages and structures but not dereferenced
    // here.
    BYTE* at(size_t offset) const { return mem_ + offset; }
    bool write(size_t offset, const void* data, size_t size) const {
        SIZE_T done = 0;
        // Both the range and the number of bytes written are checked, so an access past the block
        // or a partial copy is a failure.
        return offset + size <= size_ && WriteProcessMemory(process_, mem_ + offset, data, size, &done) && done == size;
    }
    bool read(size_t offset, void* data, size_t size) const {
        SIZE_T done = 0;
        return offset + size <= size_ && ReadProcessMemory(process_, mem_ + offset, data, size, &done) && done == size;
    }

private:
    HANDLE process_ = nullptr;
    BYTE* mem_ = nullptr;
    size_t size_;
};

// With the terminating null, so a longer cell text is cut to 511 characters.
constexpr int kListTextChars = 512;

bool fail(std::wstring* error, const wchar_t* what, DWORD code) {
    if (error) *error = std::wstring(what) + L" failed, error " + std::to_wstring(code);
    return false;
}

}  // namespace

// The system does not copy the structures of list view messages between processes, so the item and
// its text buffer live in a RemoteBlock: LVITEMW first, the text right behind it. On failure rows
// keeps the rows that were complete by then.
bool read_list_view(HWND list, std::vector<std::vector<std::wstring>>& rows, std::wstring* error) {
    rows.clear();
    LRESULT count = 0, columns = 0;
    HWND header = nullptr;
    LRESULT headerResult = 0;
    if (!send(list, LVM_GETHEADER, 0, 0, &headerResult)) return fail(error, L"LVM_GETHEADER", GetLastError());
    // Window handles are valid across processes, so the header can be asked directly. It is the
    // source of the column count; a list without a header makes the reading fail.
    header = reinterpret_cast<HWND>(headerResult);
    if (!header || !send(header, HDM_GETITEMCOUNT, 0, 0, &columns)) return fail(error, L"HDM_GETITEMCOUNT", 0);
    if (!send(list, LVM_GETITEMCOUNT, 0, 0, &count)) return fail(error, L"LVM_GETITEMCOUNT", GetLastError());
    RemoteBlock block(list, sizeof(LVITEMW) + kListTextChars * sizeof(wchar_t));
    if (!block.ok()) return fail(error, L"VirtualAllocEx", GetLastError());
    for (LRESULT row = 0; row < count; ++row) {
        std::vector<std::wstring> texts;
        for (LRESULT column = 0; column < columns; ++column) {
            LVITEMW item = {};
            item.iSubItem = static_cast<int>(column);
            // The control writes the text through this pointer, so it must be an address in the
            // control's own process.
            item.pszText = reinterpret_cast<wchar_t*>(block.at(sizeof(LVITEMW)));
            item.cchTextMax = kListTextChars;
            wchar_t empty = 0;
            // Both are written anew for each cell; the null at the start keeps the text of the
            // previous cell from showing up when nothing is filled in.
            if (!block.write(0, &item, sizeof item) || !block.write(sizeof(LVITEMW), &empty, sizeof empty))
                return fail(error, L"WriteProcessMemory", GetLastError());
            LRESULT length = 0;
            if (!send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(block.at(0)), &length))
                return fail(error, L"LVM_GETITEMTEXTW", GetLastError());
            std::wstring text(kListTextChars, L'\0');
            if (!block.read(sizeof(LVITEMW), text.data(), kListTextChars * sizeof(wchar_t)))
                return fail(error, L"ReadProcessMemory", GetLastError());
            // The whole buffer is read and cut at the first null, so the reported length is not
            // relied on.
            text.resize(wcsnlen(text.c_str(), kListTextChars));
            texts.push_back(text);
        }
        rows.push_back(texts);
    }
    return true;
}

// Selects the row and gives it the focus. Other selected rows are not cleared, so in a list with
// multiple selection they stay selected.
bool select_list_row(HWND list, int row, std::wstring* error) {
    RemoteBlock block(list, sizeof(LVITEMW));
    if (!block.ok()) return fail(error, L"VirtualAllocEx", GetLastError());
    LVITEMW item = {};
    // stateMask names the bits to change and state their new values; bits outside the mask keep
    // what they had.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (!block.write(0, &item, sizeof item)) return fail(error, L"WriteProcessMemory", GetLastError());
    LRESULT done = 0;
    if (!send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(block.at(0)), &done) || !done)
        return fail(error, L"LVM_SETITEMSTATE", GetLastError());
    return true;
}

}  // namespace robot
