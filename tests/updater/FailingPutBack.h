// While it lives, putting a replaced file back after a failed update fails
// for one file and works (for real) for every other.
#pragma once
#include <string>

#include "updater/UpdateStaging.h"

class CFailingPutBack {
public:
    explicit CFailingPutBack(const std::wstring& target) : m_saved(CStagingSeams::s_putBack) {
        s_target = target;
        s_real = m_saved;
        CStagingSeams::s_putBack = &PutBackAllBut;
    }
    ~CFailingPutBack() { CStagingSeams::s_putBack = m_saved; }
    CFailingPutBack(const CFailingPutBack&) = delete;
    CFailingPutBack& operator=(const CFailingPutBack&) = delete;

private:
    static BOOL PutBackAllBut(const std::wstring& backup, const std::wstring& target) {
        if (lstrcmpiW(target.c_str(), s_target.c_str()) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return s_real(backup, target);
    }
    static inline std::wstring s_target;
    static inline BOOL (*s_real)(const std::wstring&, const std::wstring&) = nullptr;
    BOOL (*m_saved)(const std::wstring&, const std::wstring&);
};
