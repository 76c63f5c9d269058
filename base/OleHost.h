// A small container for one ActiveX control on a dialog: the control is made
// by its class id, activated in place on the dialog, and its window takes the
// place of one dialog item (position, size, id and tab order). The thread
// must have initialised OLE.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>

namespace base {

class COleControlHost {
public:
    COleControlHost() = default;
    ~COleControlHost();
    COleControlHost(const COleControlHost&) = delete;
    COleControlHost& operator=(const COleControlHost&) = delete;

    // Makes the control of the class id ("{...}") and puts its window where
    // the dialog's item is; the item itself is destroyed. A control that
    // keeps properties loads them from the saved stream when one is given
    // and it can read it, else starts from its defaults. False, with the
    // dialog left as it was, when the control cannot be made, activated or
    // gives no window.
    bool CreateInPlaceOf(HWND dialog, int itemId, const wchar_t* classId, const std::string& savedStream = {});
    // Deactivates, closes and releases the control; its window goes with it.
    // Call it before the dialog's window is destroyed (WM_DESTROY).
    void Destroy();

    bool IsCreated() const { return m_pObject != nullptr; }
    // The control's window (null when none).
    HWND Handle() const { return m_hWnd; }

    // Puts a property through the control's dispatch interface
    // (DISPATCH_PROPERTYPUT with the one named argument DISPID_PROPERTYPUT).
    HRESULT PutProperty(DISPID id, VARIANT& value);
    // The same with a string, passed as a BSTR.
    HRESULT PutStringProperty(DISPID id, const std::wstring& text);

private:
    class CSite;

    CSite* m_pSite = nullptr;
    IOleObject* m_pObject = nullptr;
    IOleInPlaceObject* m_pInPlace = nullptr;
    IDispatch* m_pDispatch = nullptr;
    HWND m_hWnd = nullptr;
};

}  // namespace base
