#include "RemovalProcedure.h"

#include "CleanerResource.h"
#include "CleanerSystem.h"
#include "DriverRemoval.h"
#include "base/Resources.h"

std::wstring PortTypeText(int portType) {
    switch (portType) {
        case PORT_TYPE_LPT: return base::LoadText(IDS_CLEANER_PORT_LPT);
        case PORT_TYPE_USB: return base::LoadText(IDS_CLEANER_PORT_USB);
        case PORT_TYPE_LPT_USB: return base::LoadText(IDS_CLEANER_PORT_LPT_USB);
        default: return base::LoadText(IDS_CLEANER_PORT_OTHER);
    }
}

namespace {

struct InfJob {
    const CCatalogEntry* entry;
    CPrinterCatalog* catalog;
};

DWORD WINAPI InfStepThread(LPVOID param) {
    auto* job = static_cast<InfJob*>(param);
    RemoveInfFiles(*job->entry, *job->catalog);
    return 0;
}

}  // namespace

void RunRemovalSteps(const CCatalogEntry& entry, CPrinterCatalog& catalog, IRemovalView& view, HANDLE* workerSlot) {
    view.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_PRINTERS));
    KTCRemovePrinter(entry);
    view.ShowProgress(15);
    CleanerSleep(1000);

    view.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_DRIVER));
    RemoveDriver(entry);
    view.ShowProgress(20);
    RemoveMonitors(entry);
    view.ShowProgress(25);
    MyDeletePrintProcessor(entry);
    view.ShowProgress(30);
    CleanerSleep(1000);

    view.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_FILES));
    KTCRemoveDriverFiles(entry, catalog);
    view.ShowProgress(45);

    view.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_INF));
    InfJob job = {&entry, &catalog};
    HANDLE thread = nullptr;
    if (workerSlot) {
        DWORD id = 0;
        thread = CreateThread(nullptr, 0, &InfStepThread, &job, CREATE_SUSPENDED, &id);
    }
    if (thread) {
        *workerSlot = thread;
        SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
        ResumeThread(thread);
        for (int position = 45; position <= 79; ++position) {
            view.ShowProgress(position);
            CleanerSleep(400);
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        *workerSlot = nullptr;
    } else {
        RemoveInfFiles(entry, catalog);
    }
    view.ShowProgress(80);

    view.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_REGISTRY));
    RemoveDeviceKeys(entry);
    view.ShowProgress(85);
    DeleteUninstallKey(entry);
    view.ShowProgress(90);
    KTCRemoveRegRunKey(entry);
    view.ShowProgress(95);
    KTCRemoveFolder(entry);
    view.ShowProgress(100);
}
