// The USB hub walk: host controllers \\.\HCD0 to \\.\HCD9, their root hubs and
// every hub behind them, through the standard USB hub I/O controls. A free
// function with process-wide state (the texts and the counter of one walk).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Counts the connected devices and appends the VID/PID texts
// ("VID_xxxx&PID_xxxx") of connected devices of the supported vendors. Also
// removes the key "Software\Varnelo\DIVovavir\USB" of HKEY_LOCAL_MACHINE.
void EnumUsbDevices(DWORD& dwConnected, std::vector<std::wstring>& texts);

// One hub ("\\.\" + name) and its ports.
void EnumHub(const std::wstring& strHubName);
void EnumHubPorts(HANDLE hHub, int nPorts);
