// Steps 1 to 10 of a removal in their fixed order, with the status texts,
// the progress positions and the pauses that the two windows show.
#pragma once
#include <windows.h>

#include <string>

#include "PrinterCatalog.h"

// The port text of a PORT_TYPE value: "LPT", "USB", "LPT / USB", or "OTHER"
// for any other value.
std::wstring PortTypeText(int portType);

class IRemovalView {
public:
    virtual ~IRemovalView() = default;
    virtual void ShowStatus(const std::wstring& text) = 0;
    virtual void ShowProgress(int position) = 0;
};

// With a thread slot, the INF step runs on a worker thread (its handle sits
// in the slot while it runs) and the bar advances from 45 to 79 meanwhile;
// without one the INF step runs here. Step 0 is the caller's.
void RunRemovalSteps(const CCatalogEntry& entry, CPrinterCatalog& catalog, IRemovalView& view, HANDLE* workerSlot);
