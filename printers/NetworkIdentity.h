// What identifies a network printer whatever its address: its serial
// number, its MAC address and the model of its IEEE 1284 device ID, read
// over SNMP and kept under the product key per port, so the printer can be
// recognised when its address has changed.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

struct NetworkIdentity {
    std::wstring strSerial;  // prtGeneralSerialNumber.1
    std::wstring strMac;     // ifPhysAddress.1 as "02:77:00:00:00:11"
    std::wstring strModel;   // "MDL" (else "MODEL") of the PWG port-monitor MIB's 1284 ID
    bool Empty() const { return strSerial.empty() && strMac.empty() && strModel.empty(); }
};

// The product key's sub key that holds the identities, one key per port.
constexpr wchar_t kNetworkPrintersKey[] = L"NetworkPrinters";

// Asks the printer at the address (network order) over SNMP; true when it
// answered at least one of the three.
bool ReadNetworkIdentity(uint32_t address, NetworkIdentity& identity);

// "NetworkPrinters\<port>" under the product key, values "Serial", "MAC",
// "Model" and "Address" (the address it had). A backslash in the port's name
// becomes '_' in the key's name.
bool SaveNetworkIdentity(const std::wstring& portName, const std::wstring& address, const NetworkIdentity& identity);
bool LoadNetworkIdentity(const std::wstring& portName, NetworkIdentity& identity);
