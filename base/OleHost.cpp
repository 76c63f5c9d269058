/*
 * Hosts one ActiveX control in place of a dialog item. CreateInPlaceOf makes the object, feeds it
 * its saved properties, gives it a CSite, activates it and, once it has a window on the dialog,
 * swaps that window for the item. CSite answers the control's questions about parent window and
 * rectangle, and lives as long as either side holds a reference. Destroy undoes these steps and
 * serves the destructor, a repeated create and a late failure alike. PutProperty and
 * PutStringProperty reach the control through the dispatch interface fetched near the end.
 */
#include "OleHost.h"

#include <ocidl.h>
#include <oleauto.h>

#include "App.h"

namespace base {

// The control's side of the container: one object that is the client site,
// the in-place site and the in-place frame. The control may hold it longer
// than the host does; once detached it tells the control that there is no
// window to be active in.
class COleControlHost::CSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    CSite(HWND parent, const RECT& rect) : m_parent(parent), m_rect(rect) {}
    CSite(const CSite&) = delete;
    CSite& operator=(const CSite&) = delete;

    void SetInPlace(IOleInPlaceObject* inPlace) { m_pInPlace = inPlace; }  // not owned
    // Destroy calls this just before it drops the host's reference. With both pointers null,
    // GetWindow fails, CanInPlaceActivate answers S_FALSE and OnPosRectChange merely notes the
    // rectangle.
    void Detach() {
        m_parent = nullptr;
        m_pInPlace = nullptr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown and IOleWindow are each inherited along more than one path, so a cast has to
        // name the path. IUnknown takes the same one each time, because COM compares these
        // pointers to tell objects apart.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *object = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *object = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *object = static_cast<IOleInPlaceFrame*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_nRefs); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG refs = InterlockedDecrement(&m_nRefs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of the site and of the frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = m_parent;
        return m_parent ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return m_parent ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            AddRef();
        }
        // No separate document window: null tells the control that the frame serves as both.
        if (document) *document = nullptr;
        if (!m_parent) return E_FAIL;
        if (position) *position = m_rect;
        if (clip) GetClientRect(m_parent, clip);
        if (frameInfo) {
            frameInfo->fMDIApp = FALSE;
            // The dialog may itself be a child, such as a property page, so the frame is its
            // top-level window.
            frameInfo->hwndFrame = GetAncestor(m_parent, GA_ROOT);
            frameInfo->haccel = nullptr;
            frameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    // A control does not move itself; it asks here and moves when SetObjectRects answers. While
    // activation is still running m_pInPlace is null, so the rectangle is just kept for
    // GetWindowContext.
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
        if (!rect) return E_POINTER;
        m_rect = *rect;
        if (m_pInPlace && m_parent) {
            RECT clip;
            GetClientRect(m_parent, &clip);
            m_pInPlace->SetObjectRects(&m_rect, &clip);
        }
        return S_OK;
    }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no tools, menus or status
    // line of ours to share.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override { return widths ? INPLACE_E_NOTOOLSPACE : S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    ~CSite() = default;

    // The first reference is the host's own; Destroy gives it back.
    LONG m_nRefs = 1;
    HWND m_parent;
    RECT m_rect;
    IOleInPlaceObject* m_pInPlace = nullptr;
};

COleControlHost::~COleControlHost() { Destroy(); }

namespace {

// Hands the saved stream to the control; false when it cannot read it.
bool LoadSavedStream(IPersistStreamInit* persist, const std::string& saved) {
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the last Release frees both.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return false;
    ULONG written = 0;
    bool loaded = SUCCEEDED(stream->Write(saved.data(), static_cast<ULONG>(saved.size()), &written)) &&
                  written == saved.size();
    // Writing leaves the position at the end: after 40 bytes it stands at 40, and Load would find
    // nothing to read without the seek.
    LARGE_INTEGER start = {};
    loaded = loaded && SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) && SUCCEEDED(persist->Load(stream));
    stream->Release();
    return loaded;
}

}  // namespace

bool COleControlHost::CreateInPlaceOf(HWND dialog, int itemId, const wchar_t* classId, const std::string& savedStream) {
    Destroy();
    HWND item = dialog ? GetDlgItem(dialog, itemId) : nullptr;
    if (!item) return false;
    RECT rect;
    GetWindowRect(item, &rect);
    // The rectangle is converted as two points, from screen to dialog coordinates. With the
    // dialog's client area starting at (100, 200), (110, 220)-(310, 320) becomes (10, 20)-(210,
    // 120).
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);

    UseOle();
    CLSID clsid;
    if (FAILED(CLSIDFromString(const_cast<wchar_t*>(classId), &clsid))) return false;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&m_pObject))) ||
        !m_pObject) {
        m_pObject = nullptr;
        return false;
    }
    m_pSite = new CSite(dialog, rect);
    // A control that keeps properties takes its saved ones, or starts from
    // its defaults when there are none or it cannot read them.
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(m_pObject->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) && persist) {
        if (savedStream.empty() || !LoadSavedStream(persist, savedStream)) persist->InitNew();
        persist->Release();
    }
    // Each step runs only if the one before succeeded, and one test below catches them all. The
    // item is untouched until that test has passed, so Destroy is enough to back out.
    HRESULT hr = m_pObject->SetClientSite(m_pSite);
    if (SUCCEEDED(hr)) hr = m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_pSite, 0, dialog, &rect);
    if (SUCCEEDED(hr)) hr = m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlace));
    HWND window = nullptr;
    if (SUCCEEDED(hr) && m_pInPlace) hr = m_pInPlace->GetWindow(&window);
    // Only a control with a window of its own on the dialog can stand in
    // for the item.
    if (FAILED(hr) || !window || !IsChild(dialog, window)) {
        Destroy();
        return false;
    }
    m_pSite->SetInPlace(m_pInPlace);
    m_hWnd = window;
    // A control without IDispatch still counts as created; PutProperty then returns E_NOINTERFACE.
    m_pObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_pDispatch));

    // The control's window takes the item's id and its place in the tab
    // order; the item goes.
    SetWindowLongPtrW(window, GWLP_ID, itemId);
    // Tab order follows the z-order, so the window goes right behind the item while the item still
    // exists.
    SetWindowPos(window, item, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The item's own style bit is read, as IsWindowVisible would say no for a shown item on a
    // dialog that is still hidden.
    bool visible = (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0;
    DestroyWindow(item);
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
    return true;
}

// Each pointer is tested and cleared, so this also works on a half-built control and when called
// twice. The control is deactivated before it is closed, and closed before it loses its site.
void COleControlHost::Destroy() {
    if (m_pDispatch) {
        m_pDispatch->Release();
        m_pDispatch = nullptr;
    }
    // Cleared first, so that a rectangle the control reports while deactivating is not sent back
    // to it.
    if (m_pSite) m_pSite->SetInPlace(nullptr);
    if (m_pInPlace) {
        m_pInPlace->InPlaceDeactivate();
        m_pInPlace->Release();
        m_pInPlace = nullptr;
    }
    if (m_pObject) {
        m_pObject->Close(OLECLOSE_NOSAVE);
        m_pObject->SetClientSite(nullptr);
        m_pObject->Release();
        m_pObject = nullptr;
    }
    if (m_pSite) {
        m_pSite->Detach();
        m_pSite->Release();
        m_pSite = nullptr;
    }
    m_hWnd = nullptr;
}

// The variant stays the caller's to clear. No exception details are requested, so a failure shows
// in the HRESULT alone.
HRESULT COleControlHost::PutProperty(DISPID id, VARIANT& value) {
    if (!m_pDispatch) return E_NOINTERFACE;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {};
    params.rgvarg = &value;
    params.rgdispidNamedArgs = &named;
    params.cArgs = 1;
    params.cNamedArgs = 1;
    return m_pDispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                               nullptr);
}

HRESULT COleControlHost::PutStringProperty(DISPID id, const std::wstring& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The length is passed, so embedded nulls survive, and empty text gives an empty BSTR; null
    // means that memory ran out.
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value.bstrVal) return E_OUTOFMEMORY;
    HRESULT hr = PutProperty(id, value);
    VariantClear(&value);
    return hr;
}

}  // namespace base
