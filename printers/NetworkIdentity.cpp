/*
 * Reads what identifies a printer over SNMP and keeps it in the registry under a key made from the
 * port name. Reading sends three separate requests one after another, each with its own wait, and
 * fills whatever fields are answered. Saving and loading build the key with the same function, so
 * both reach the same place. Reading and loading clear the identity first and succeed when at
 * least one field is filled.
 */
#include "NetworkIdentity.h"

#include "PrinterSystem.h"
#include "SnmpClient.h"
#include "core/RegistryStore.h"

namespace {

// One object per request: a printer without one of them (no 1284 ID in an
// older firmware) still gives the others, in either version.
constexpr DWORD kAnswerWaitMs = 1000;
const snmp::Oid kSerialOid = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1};
const snmp::Oid kMacOid = {1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1};
const snmp::Oid kDeviceIdOid = {1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1};

// The value may be overwritten even when this returns false, as with an SNMP exception, so callers
// use it only after true.
bool AskOne(uint32_t address, const snmp::Oid& oid, snmp::Value& value) {
    snmp::Request request;
    request.version = snmp::kVersion1;
    request.pdu = snmp::PDU_GET;
    request.oids = {oid};
    snmp::Response response;
    if (SnmpAsk(address, request, kAnswerWaitMs, response) != SnmpOutcome::Answered) return false;
    value = response.bindings[0].value;
    return !value.IsException();
}

std::wstring Printable(const std::string& bytes) {
    // Device texts are ASCII; anything else is dropped rather than guessed.
    std::wstring text;
    for (char c : bytes)
        if (c >= 0x20 && c < 0x7F) text += static_cast<wchar_t>(c);
    return text;
}

// A backslash separates registry keys, so a port such as "\\srv\p" would otherwise create nested
// keys; it becomes "__srv_p".
std::wstring KeyOf(const std::wstring& portName) {
    std::wstring name = portName;
    for (wchar_t& c : name)
        if (c == L'\\') c = L'_';
    return std::wstring(KT204_PRODUCT_KEY) + L"\\" + kNetworkPrintersKey + L"\\" + name;
}

}  // namespace

bool ReadNetworkIdentity(uint32_t address, NetworkIdentity& identity) {
    identity = NetworkIdentity();
    snmp::Value value;
    if (AskOne(address, kSerialOid, value) && value.type == snmp::VALUE_OCTETS) identity.strSerial = Printable(value.bytes);
    if (AskOne(address, kMacOid, value)) identity.strMac = Printable(snmp::MacText(value));
    // The ID is used only as an octet string; "MODEL" is tried when "MDL" is missing or empty.
    if (AskOne(address, kDeviceIdOid, value) && value.type == snmp::VALUE_OCTETS) {
        std::wstring id = Printable(value.bytes);
        identity.strModel = CPrinterSystem::GetDeviceIdField(L"MDL", id);
        if (identity.strModel.empty()) identity.strModel = CPrinterSystem::GetDeviceIdField(L"MODEL", id);
    }
    return !identity.Empty();
}

// Writing stops at the first failure, and values written before it stay. Empty fields are written
// too, so a successful save leaves no old text from an earlier printer.
bool SaveNetworkIdentity(const std::wstring& portName, const std::wstring& address, const NetworkIdentity& identity) {
    CRegistryStore store;
    const std::wstring key = KeyOf(portName);
    return store.WriteStringAt(key.c_str(), L"Serial", identity.strSerial) &&
           store.WriteStringAt(key.c_str(), L"MAC", identity.strMac) &&
           store.WriteStringAt(key.c_str(), L"Model", identity.strModel) &&
           store.WriteStringAt(key.c_str(), L"Address", address);
}

bool LoadNetworkIdentity(const std::wstring& portName, NetworkIdentity& identity) {
    CRegistryStore store;
    const std::wstring key = KeyOf(portName);
    identity = NetworkIdentity();
    // The results of the single reads are not looked at: one missing value must not keep the
    // others from being loaded. The saved address is not read back.
    store.ReadStringAt(key.c_str(), L"Serial", identity.strSerial);
    store.ReadStringAt(key.c_str(), L"MAC", identity.strMac);
    store.ReadStringAt(key.c_str(), L"Model", identity.strModel);
    return !identity.Empty();
}
