// Test stand-in for the Flash player control, an in-process COM server under
// the player's class id. It does what the suite's control container asks of
// the player and no more: in-place activation in a window of its own, and the
// movie property (dispatch id 102), and saved properties loaded from a stream
// (IPersistStreamInit: UTF-16 lines "Name=Value" ending in CR LF, among them
// "Movie"). It plays the suite's own movies (see SwfMovie.h) and records what
// it is given, one line each, appended (UTF-8) to the file named by the
// string value "MovieLog" under HKCU\Software\KT204Test\FlashStandIn, or
// else to "FlashStandIn.log" beside this library:
//   "saved\t<Name=Value>|<Name=Value>...\r\n" for loaded properties,
//   "<control id>\t<path>\r\n" for every movie put through the property.
// The window's text tells what it shows: "<frame>/<frames> <path>".
// Registration (regsvr32 or DllRegisterServer) writes the class under
// HKLM\Software\Classes\CLSID, with the Version key that the main program
// looks for at its start. A test-only tool; never packed into the product.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SwfMovie.h"

namespace {

// Plays a movie inside a container's window as an in-process COM object. DllGetClassObject hands
// out one static factory, which creates CFlashStandIn objects; the container gives an object its
// site, activates it through DoVerb and names a movie through the property or a loaded stream.
// Both ways end in OpenMovie, which parses the file and restarts the frame timer if a window
// exists, so movie and activation may come in either order. The window procedure hands paint and
// timer messages back to the object. Two global counters decide when the library may be unloaded.
const CLSID kClassId = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
const wchar_t kSettingsKey[] = L"Software\\KT204Test\\FlashStandIn";
const wchar_t kWindowClass[] = L"KT204 Flash stand-in";
constexpr DISPID kMovieDispId = 102;
constexpr UINT_PTR kFrameTimer = 1;

// Set in DllMain at process attach. File paths and the window class must refer to this library,
// not to the program that loaded it.
HMODULE g_module = nullptr;
// Live CFlashStandIn objects, counted by constructor and destructor. DllCanUnloadNow reads it
// together with g_locks.
LONG g_objects = 0;
LONG g_locks = 0;

// Keeps the trailing separator so that a file name can be appended directly: "C:\t\x.dll" gives
// "C:\t\". Without a separator the result is empty.
std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    std::wstring folder = path;
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring ReadSetting(const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
    wchar_t buffer[MAX_PATH * 2] = {};
    // One character is held back from the size, so the zeroed buffer still ends in a null when the
    // stored string lacks one.
    DWORD type = 0, size = sizeof(buffer) - sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // A missing value, another type and a string too long for the buffer all come back as empty,
    // which AppendRecord takes as "use the default file".
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(buffer) : std::wstring();
}

// The setting is read again for every record, so a changed log path takes effect at once. A file
// that cannot be opened drops the record silently and the movie still plays.
void AppendRecord(const std::wstring& line) {
    std::wstring path = ReadSetting(L"MovieLog");
    if (path.empty()) path = ModuleFolder() + L"FlashStandIn.log";
    // This first call only measures. The length is passed explicitly, so no terminating null is
    // counted or written to the log.
    int length =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), length, nullptr,
                        nullptr);
    // Append access without general write access puts each write at the end of the file, and
    // shared writing lets several writers have the same log open.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// An empty file succeeds with empty data; a missing file, one above 16 MB or a short read fails.
// After a failed read the vector may already be resized, so callers must use it only on true.
bool ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size <= 16 * 1024 * 1024;
    if (ok) {
        data.resize(size);
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, data.data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

// The movie's colours carry red in the high byte, a COLORREF carries it in the low one: 0xFF8000
// becomes RGB(255, 128, 0), which is 0x0080FF.
COLORREF Colour(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

LRESULT CALLBACK StandInWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs at each activation. The class is registered by the first one and found by the later ones,
// where registering it again would fail.
bool RegisterWindowClass() {
    WNDCLASSW existing;
    if (GetClassInfoW(g_module, kWindowClass, &existing)) return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = StandInWindowProc;
    wc.hInstance = g_module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return RegisterClassW(&wc) != 0;
}

// Lives by its reference count and exists with or without a window. While active it holds a
// reference to the in-place site besides the one to the client site; InPlaceDeactivate gives up
// the former, the destructor or a new SetClientSite the latter.
class CFlashStandIn final : public IOleObject, public IOleInPlaceObject, public IDispatch, public IPersistStreamInit {
public:
    CFlashStandIn() { InterlockedIncrement(&g_objects); }
    CFlashStandIn(const CFlashStandIn&) = delete;
    CFlashStandIn& operator=(const CFlashStandIn&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Each of the four bases brings its own IUnknown. COM identity needs the same pointer for
        // every IUnknown query, so the one under IOleObject is used throughout.
        if (riid == IID_IUnknown || riid == IID_IOleObject)
            *object = static_cast<IOleObject*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
            *object = static_cast<IOleInPlaceObject*>(this);
        else if (riid == IID_IDispatch)
            *object = static_cast<IDispatch*>(this);
        else if (riid == IID_IPersist || riid == IID_IPersistStreamInit)
            *object = static_cast<IPersistStreamInit*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        // The new site is referenced before the old one is released, so setting the same site
        // again cannot drop its last reference in between.
        if (site) site->AddRef();
        if (m_pSite) m_pSite->Release();
        m_pSite = site;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = m_pSite;
        if (m_pSite) m_pSite->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // The save option is ignored, as this object never has anything to save.
    STDMETHODIMP Close(DWORD) override { return InPlaceDeactivate(); }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override {
        if (data) *data = nullptr;
        return E_NOTIMPL;
    }
    // A site passed with the verb goes before the stored one. Hiding leaves the window and its
    // timer alive, and a later show verb finds the window and returns from Activate without making
    // it visible.
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override {
        switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE: return Activate(site ? site : m_pSite);
        case OLEIVERB_HIDE:
            if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
            return S_OK;
        default: return OLEOBJ_S_INVALIDVERB;
        }
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override {
        if (verbs) *verbs = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = kClassId;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* type) override {
        if (type) *type = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD* connection) override {
        if (connection) *connection = 0;
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP Unadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override {
        if (advise) *advise = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }
    // These bits ask the container to set the client site before it loads the properties, and to
    // activate the object as soon as it is visible instead of waiting for the user.
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        if (!status) return E_POINTER;
        *status =
            OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow and IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = m_hWnd;
        return m_hWnd ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Serves the container, Close, a failed Activate and the destructor. Each part checks its own
    // member, so a call on an inactive object does nothing.
    STDMETHODIMP InPlaceDeactivate() override {
        // DestroyWindow sends WM_NCDESTROY before it returns, so OnWindowGone has already cleared
        // m_hWnd for a window that was destroyed here.
        if (m_hWnd) DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        if (m_pInPlaceSite) {
            m_pInPlaceSite->OnInPlaceDeactivate();
            m_pInPlaceSite->Release();
            m_pInPlaceSite = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    // The rectangle is in the parent's client coordinates: (10, 20, 110, 70) gives a window of 100
    // by 50 at (10, 20). The clip rectangle is not used, and without a window the call succeeds
    // with no effect.
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        if (!position) return E_POINTER;
        if (m_hWnd)
            MoveWindow(m_hWnd, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IDispatch: the movie property only.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    // Every slot is filled even when a name is unknown; a single unknown name is enough to make
    // the whole call return DISP_E_UNKNOWNNAME. Case does not matter here, unlike in Load.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            bool movie = names[i] && lstrcmpiW(names[i], L"Movie") == 0;
            ids[i] = movie ? kMovieDispId : DISPID_UNKNOWN;
            if (!movie) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argError) override {
        if (id != kMovieDispId) return DISP_E_MEMBERNOTFOUND;
        // Puts are tested before gets, so a call that carries both flags sets the movie.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            // A property put: one argument, named DISPID_PROPERTYPUT.
            if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTFOUND;
            if (params->rgvarg[0].vt != VT_BSTR) {
                // The index of the offending argument in rgvarg, which can only be 0 with a single
                // argument.
                if (argError) *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            BSTR text = params->rgvarg[0].bstrVal;
            // A null BSTR is a valid empty string, so it is turned into one and not refused.
            SetMovie(text ? std::wstring(text, SysStringLen(text)) : std::wstring());
            return S_OK;
        }
        if (flags & DISPATCH_PROPERTYGET) {
            if (!result) return E_POINTER;
            VariantInit(result);
            result->vt = VT_BSTR;
            // The caller gets a copy of its own and has to free it. It is the path as it was
            // given, even if that movie could not be opened.
            result->bstrVal = SysAllocStringLen(m_strMovie.data(), static_cast<UINT>(m_strMovie.size()));
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // IPersistStreamInit: saved properties in, nothing saved out.
    STDMETHODIMP GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    // Checks the whole stream before anything is logged or opened, so a refused stream leaves the
    // current movie in place. "Loop=1" and "Movie=a.swf", each ended by CR LF, are logged as
    // "saved", a tab and "Loop=1|Movie=a.swf", and a.swf is opened.
    STDMETHODIMP Load(LPSTREAM stream) override {
        if (!stream) return E_POINTER;
        std::string bytes;
        char chunk[4096];
        for (;;) {
            ULONG read = 0;
            HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
            if (FAILED(hr)) return hr;
            bytes.append(chunk, read);
            // Reading stops soon after the limit, so an endless stream cannot fill the memory.
            // Exactly 64 KB still passes the check below; one byte more does not.
            if (read == 0 || bytes.size() > 64 * 1024) break;
        }
        // An odd number of bytes cannot be UTF-16.
        if (bytes.empty() || bytes.size() % 2 != 0 || bytes.size() > 64 * 1024) return E_FAIL;
        std::wstring text(bytes.size() / 2, L'\0');
        // Copied as it stands, since wchar_t is a two-byte UTF-16 unit on Windows.
        memcpy(text.data(), bytes.data(), bytes.size());
        std::wstring record, movie;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(L"\r\n", at);
            if (end == std::wstring::npos) return E_FAIL;  // every line ends in CR LF
            std::wstring line = text.substr(at, end - at);
            size_t equals = line.find(L'=');
            // Refuses an empty name and a line without "=", and so a blank line too.
            if (equals == 0 || equals == std::wstring::npos) return E_FAIL;
            // The line is split at its first "=", so the value may contain more of them. The name
            // must match in case, and the last Movie line wins.
            if (line.compare(0, equals, L"Movie") == 0) movie = line.substr(equals + 1);
            record += (record.empty() ? L"" : L"|") + line;
            at = end + 2;
        }
        if (movie.empty()) return E_FAIL;
        AppendRecord(L"saved\t" + record + L"\r\n");
        // OpenMovie is called instead of SetMovie, which would add a second record for the same
        // movie.
        OpenMovie(movie);
        return S_OK;
    }
    STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override {
        if (size) size->QuadPart = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitNew() override { return S_OK; }

    // The window's side.
    void OnWindowGone() { m_hWnd = nullptr; }
    // Runs on each timer tick and wraps after the last frame: with three frames the index goes 0,
    // 1, 2, 0. The check for no frames also keeps the modulo from dividing by zero.
    void NextFrame() {
        if (m_movie.frames.empty()) return;
        m_nFrame = (m_nFrame + 1) % static_cast<int>(m_movie.frames.size());
        UpdateTitle();
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    void Paint(HDC dc) const;

private:
    // Private, so that only Release can end the object. The object count drops last, which keeps
    // DllCanUnloadNow from agreeing while the clean-up still runs.
    ~CFlashStandIn() {
        InPlaceDeactivate();
        if (m_pSite) m_pSite->Release();
        InterlockedDecrement(&g_objects);
    }

    // Follows the in-place sequence: ask the site, get the parent window and position, announce
    // the activation, create the window. An object that already has a window reports success
    // without repeating it.
    HRESULT Activate(IOleClientSite* site) {
        if (m_hWnd) return S_OK;
        if (!site) return E_UNEXPECTED;
        IOleInPlaceSite* inPlace = nullptr;
        // The reference gained here passes to m_pInPlaceSite further down; a refusal before that
        // point has to release it.
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) || !inPlace)
            return E_NOINTERFACE;
        HWND parent = nullptr;
        RECT position = {}, clip = {};
        OLEINPLACEFRAMEINFO frameInfo = {};
        frameInfo.cb = sizeof(frameInfo);
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        // A site refuses with S_FALSE, which SUCCEEDED would accept, so the steps compare with
        // S_OK.
        HRESULT hr = inPlace->CanInPlaceActivate();
        if (hr == S_OK) hr = inPlace->GetWindow(&parent);
        if (hr == S_OK) hr = inPlace->GetWindowContext(&frame, &document, &position, &clip, &frameInfo);
        // Frame and document are not needed, but the site hands them over with references that
        // must be given back, also when a later condition fails.
        if (frame) frame->Release();
        if (document) document->Release();
        if (hr != S_OK || !parent || !RegisterWindowClass()) {
            inPlace->Release();
            return E_FAIL;
        }
        inPlace->OnInPlaceActivate();
        // Stored before the window is created, so that InPlaceDeactivate can tell the site and
        // release it if the creation fails.
        m_pInPlaceSite = inPlace;
        // The last argument reaches the window procedure in WM_NCCREATE and ties the window to
        // this object.
        m_hWnd = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left,
                                 position.top, position.right - position.left, position.bottom - position.top, parent,
                                 nullptr, g_module, this);
        if (!m_hWnd) {
            InPlaceDeactivate();
            return E_FAIL;
        }
        // A movie opened before activation had no window for its timer, so playing starts here.
        StartPlaying();
        return S_OK;
    }

    // The record carries the window's control id at this moment, or 0 while the object has no
    // window. It is written before the file is opened, so a movie that cannot be read is logged as
    // well.
    void SetMovie(const std::wstring& path) {
        AppendRecord(std::to_wstring(m_hWnd ? GetDlgCtrlID(m_hWnd) : 0) + L"\t" + path + L"\r\n");
        OpenMovie(path);
    }

    // The path is kept even when the file cannot be used, because the property, the window title
    // and the "(no movie)" text all show it.
    void OpenMovie(const std::wstring& path) {
        m_strMovie = path;
        std::vector<unsigned char> data;
        // A failed parse may leave m_movie partly filled, so it is replaced by an empty one. No
        // frames is the state that the other methods take as "no movie".
        if (!ReadWholeFile(path, data) || !swf::Parse(data, m_movie)) m_movie = swf::Movie();
        m_nFrame = 0;
        StartPlaying();
    }

    // Called after a new movie and after activation. The old timer is stopped first, because the
    // new movie may have a single frame or none and then needs no timer.
    void StartPlaying() {
        if (!m_hWnd) return;
        KillTimer(m_hWnd, kFrameTimer);
        if (m_movie.frames.size() > 1 && m_movie.frameRate > 0) {
            double period = 1000.0 / m_movie.frameRate;
            // The period is in whole milliseconds and at least 20: 12 frames a second give 83, 100
            // frames a second would give 10 and get 20.
            SetTimer(m_hWnd, kFrameTimer, period < 20 ? 20 : static_cast<UINT>(period), nullptr);
        }
        UpdateTitle();
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }

    // Frames are counted from 1 in the title: index 0 of 3 shows "1/3" and the path, no movie
    // shows "0/0" and the path.
    void UpdateTitle() {
        if (!m_hWnd) return;
        std::wstring title = std::to_wstring(m_movie.frames.empty() ? 0 : m_nFrame + 1) + L"/" +
                             std::to_wstring(m_movie.frames.size()) + L" " + m_strMovie;
        SetWindowTextW(m_hWnd, title.c_str());
    }

    // Starts at 1 for the creator, whose reference CreateInstance releases after its query.
    LONG m_refs = 1;
    IOleClientSite* m_pSite = nullptr;
    // Set only between OnInPlaceActivate and OnInPlaceDeactivate, and holds a reference for that
    // time.
    IOleInPlaceSite* m_pInPlaceSite = nullptr;
    HWND m_hWnd = nullptr;
    std::wstring m_strMovie;
    swf::Movie m_movie;
    int m_nFrame = 0;
};

// Draws everything into a bitmap in memory and copies it to the window in one step, so that no
// half-drawn frame is seen.
void CFlashStandIn::Paint(HDC dc) const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    int width = client.right, height = client.bottom;
    HDC memory = CreateCompatibleDC(dc);
    // A window without width or height still gets a bitmap of at least one pixel, as a zero size
    // would not give a usable one.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width > 0 ? width : 1, height > 0 ? height : 1);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HBRUSH background = CreateSolidBrush(m_movie.frames.empty() ? RGB(255, 255, 255) : Colour(m_movie.background));
    FillRect(memory, &client, background);
    DeleteObject(background);

    if (!m_movie.frames.empty()) {
        // The whole stage fits the window, in the middle (scale mode "show all").
        double stageWidth = m_movie.xMax - m_movie.xMin, stageHeight = m_movie.yMax - m_movie.yMin;
        // The smaller ratio wins, so that both sides fit. A 400 by 300 stage in an 800 by 300
        // window has the ratios 2 and 1, is drawn at scale 1 and leaves 200 pixels free at the
        // left and right.
        double scale = width / stageWidth < height / stageHeight ? width / stageWidth : height / stageHeight;
        // Taking off xMin * scale here lets a stage coordinate x map to left + x * scale, also for
        // a stage that does not begin at 0.
        double left = (width - stageWidth * scale) / 2 - m_movie.xMin * scale;
        double top = (height - stageHeight * scale) / 2 - m_movie.yMin * scale;
        int saved = SaveDC(memory);
        // Shapes may reach beyond the stage; the clip keeps them out of the margins until
        // RestoreDC lifts it.
        IntersectClipRect(memory, static_cast<int>(left + m_movie.xMin * scale),
                          static_cast<int>(top + m_movie.yMin * scale), static_cast<int>(left + m_movie.xMax * scale),
                          static_cast<int>(top + m_movie.yMax * scale));
        for (const auto& [depth, placed] : m_movie.frames[static_cast<size_t>(m_nFrame)]) {
            auto shape = m_movie.shapes.find(placed.character);
            // A placed character that has no shape in the movie is passed over, and the rest of
            // the frame is still drawn.
            if (shape == m_movie.shapes.end()) continue;
            const swf::Matrix& m = placed.matrix;
            for (const swf::Path& path : shape->second.paths) {
                std::vector<POINT> points;
                for (const swf::Point& p : path.points) {
                    double x = m.a * p.x + m.c * p.y + m.tx, y = m.b * p.x + m.d * p.y + m.ty;
                    points.push_back(
                        {static_cast<LONG>(left + x * scale + 0.5), static_cast<LONG>(top + y * scale + 0.5)});
                }
                if (path.filled) {
                    HBRUSH brush = CreateSolidBrush(Colour(path.fill));
                    HGDIOBJ oldBrush = SelectObject(memory, brush);
                    // Polygon would also draw a border with the current pen; the outline is a
                    // separate step with its own colour and width.
                    HGDIOBJ oldPen = SelectObject(memory, GetStockObject(NULL_PEN));
                    Polygon(memory, points.data(), static_cast<int>(points.size()));
                    // Pen and brush are selected out before the brush is deleted, because GDI does
                    // not delete an object that is still in use by a device context.
                    SelectObject(memory, oldPen);
                    SelectObject(memory, oldBrush);
                    DeleteObject(brush);
                }
                if (path.outlined) {
                    // Line widths scale with the stage, but a thin line never falls below one
                    // pixel.
                    int penWidth = static_cast<int>(path.lineWidth * scale + 0.5);
                    HPEN pen = CreatePen(PS_SOLID, penWidth < 1 ? 1 : penWidth, Colour(path.line));
                    HGDIOBJ oldPen = SelectObject(memory, pen);
                    // Unlike Polygon, Polyline does not join the last point to the first, so an
                    // open path stays open.
                    Polyline(memory, points.data(), static_cast<int>(points.size()));
                    SelectObject(memory, oldPen);
                    DeleteObject(pen);
                }
            }
        }
        RestoreDC(memory, saved);
    } else {
        // No movie to play: its name, so that one can see what was asked.
        std::wstring text = L"(no movie)\n" + m_strMovie;
        RECT area = client;
        InflateRect(&area, -4, -4);
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, RGB(90, 90, 90));
        HGDIOBJ oldFont = SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(memory, text.c_str(), -1, &area, DT_CENTER | DT_WORDBREAK);
        SelectObject(memory, oldFont);
    }
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory context before it can be deleted.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

LRESULT CALLBACK StandInWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Stores the object passed to CreateWindowExW. A message that comes before this one finds a
    // null pointer, hence the checks of self below.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CFlashStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    // Reports the background as erased, since Paint covers the whole client area; erasing it first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self) self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kFrameTimer && self) self->NextFrame();
        return 0;
    // Also comes when the parent window is destroyed without InPlaceDeactivate. The object must
    // then forget the handle, while its in-place site stays held until it is deactivated.
    case WM_NCDESTROY:
        KillTimer(hwnd, kFrameTimer);
        if (self) self->OnWindowGone();
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Has no lifetime of its own and is never deleted; references to it and LockServer calls share the
// counter g_locks.
class CClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // One static factory: its references keep the library loaded.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_locks)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_locks)); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* standIn = new CFlashStandIn;
        HRESULT hr = standIn->QueryInterface(riid, object);
        // Gives up the creator's reference. After a successful query the caller's reference keeps
        // the object alive; after a failed one the count reaches 0 and the object is deleted.
        standIn->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

CClassFactory g_factory;

// Creates the key with any missing parents; a null name sets the key's default value. The size
// counts the terminating null, so "1.0" is written as 8 bytes.
bool SetKeyValue(const std::wstring& subKey, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// RegDeleteKeyW refuses a key that has subkeys, so the children go first, by recursion. A key that
// does not exist counts as success, which lets unregistering be repeated.
bool DeleteTree(const std::wstring& subKey) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
    wchar_t child[256];
    for (;;) {
        DWORD length = 256;
        // The index stays 0 because each deleted child moves the next one to the front; counting
        // up would skip keys. A child that reports failure ends the loop.
        if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!DeleteTree(subKey + L"\\" + child)) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, subKey.c_str()) == ERROR_SUCCESS;
}

}  // namespace

// On detach, reserved is null when the library is freed and not null when the process ends; only
// the first case needs the window class removed.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // A later load gets the class again with its own window procedure.
        UnregisterClassW(kWindowClass, instance);
    }
    return TRUE;
}

// The reference handed out here counts in g_locks and keeps the library loaded until the caller
// releases the factory.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kClassId) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

// Both counters must be 0: an object may outlive the factory reference that created it, and a
// factory may be held without any object.
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() {
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

// Needs the right to write under HKEY_LOCAL_MACHINE. The first failing write ends the chain, and
// keys written before it stay until DllUnregisterServer removes the tree.
extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleFileNameW(g_module, path, MAX_PATH)) return SELFREG_E_CLASS;
    std::wstring key = kClassKey;
    bool ok = SetKeyValue(key, nullptr, L"Flash player stand-in (KT204 tests)") &&
              SetKeyValue(key + L"\\InprocServer32", nullptr, path) &&
              SetKeyValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
              SetKeyValue(key + L"\\Version", nullptr, L"1.0") && SetKeyValue(key + L"\\Control", nullptr, L"");
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    return DeleteTree(kClassKey) ? S_OK : SELFREG_E_CLASS;
}
