/*
 * Defines the player's class id and sets its movie property.
 */
#include "ShockwaveFlash.h"

const wchar_t kShockwaveFlashClassId[] = L"{D27CDB6E-AE6D-11CF-96B8-444553540000}";

void CShockwaveFlash::SetMovie(const std::wstring& path) { m_host.PutStringProperty(kMovieDispId, path); }
