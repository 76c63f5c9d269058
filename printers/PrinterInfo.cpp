/*
 * Decides from a record's own fields whether it is a network printer and which name describes it.
 */
#include "PrinterInfo.h"

#include <winspool.h>

#include <cwchar>

int CPrinterInfo::IsNetworkPrinter() const {
    if (m_bForceLocal == 1 || m_nKind != PRINTER_KIND_INSTALLED) return 0;
    // The spooler's flag outranks the port name, so a flagged printer on LPT1: still counts as
    // networked.
    if (m_dwAttributes & PRINTER_ATTRIBUTE_NETWORK) return 1;
    const std::wstring& port = m_strPortName;
    for (const wchar_t* local : {L"LPT", L"COM", L"FILE"})
        if (port.compare(0, wcslen(local), local) == 0) return 0;
    if (port.find(L"USB") != std::wstring::npos) return 0;
    return 1;
}

std::wstring CPrinterInfo::GetDriverOrModel() const {
    if (m_nKind == PRINTER_KIND_PORT_DEVICE && m_strDriverName.empty()) return m_strModel;
    return m_strDriverName;
}
