// The Flash player control that plays the cable guide's animations, hosted
// in place of a dialog item.
#pragma once
#include <windows.h>

#include <string>

#include "base/OleHost.h"

// The player's class id.
extern const wchar_t kShockwaveFlashClassId[];

class CShockwaveFlash {
public:
    // Makes the player in place of the dialog's item, with the player's saved
    // properties when there are any. False when no player can be made; the
    // item then stays as it is.
    bool Create(HWND dialog, int itemId, const std::string& savedStream = {}) {
        return m_host.CreateInPlaceOf(dialog, itemId, kShockwaveFlashClassId, savedStream);
    }
    void Destroy() { m_host.Destroy(); }
    HWND Handle() const { return m_host.Handle(); }
    // The movie to play: the player's movie property (dispatch id 102).
    void SetMovie(const std::wstring& path);

    static constexpr DISPID kMovieDispId = 102;

private:
    base::COleControlHost m_host;
};
