/*
 * Takes one catalog entry through the removal steps in order and reports texts and bar positions
 * to the view it is given. The steps know only the IRemovalView interface, so a window's own view
 * serves on the window's thread, and CPostedRemovalView serves on a worker by turning each report
 * into a posted task.
 */
#include "RemovalProcedure.h"

#include "CleanerResource.h"
#include "CleanerSystem.h"
#include "DriverRemoval.h"
#include "base/Resources.h"
#include "base/Worker.h"

std::wstring PortTypeText(int portType) {
    switch (portType) {
    case PORT_TYPE_LPT: return base::LoadText(IDS_CLEANER_PORT_LPT);
    case PORT_TYPE_USB: return base::LoadText(IDS_CLEANER_PORT_USB);
    case PORT_TYPE_LPT_USB: return base::LoadText(IDS_CLEANER_PORT_LPT_USB);
    default: return base::LoadText(IDS_CLEANER_PORT_OTHER);
    }
}

void CPostedRemovalView::ShowStatus(const std::wstring& text) {
    // The lambda captures the copied pointer and not this, so a task can still run after the
    // posting view is gone. The window behind the pointer has to exist until then.
    IRemovalView* window = m_window;
    m_target.Post([window, text] { window->ShowStatus(text); });
}

void CPostedRemovalView::ShowProgress(int position) {
    IRemovalView* window = m_window;
    m_target.Post([window, position] { window->ShowProgress(position); });
}

void RunRemovalSteps(const CCatalogEntry& entry, CPrinterCatalog& catalog, IRemovalView& view, InfStepMode infStep) {
    view.ShowStatus(base::LoadText(IDS_CLEANER_STATUS_PRINTERS));
    // Printers go before the driver, because the spooler refuses to delete a driver that a printer
    // still uses.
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
    base::CWorkerThread infThread;
    // Start is tried only in own-thread mode, and its failure leads to the in-line branch. The
    // walk from 45 to 79 makes 35 pauses of 400, about 14 seconds, however soon the thread ends.
    // Join then waits for a slower thread, so the registry steps begin only after the INF step,
    // and the references captured by the lambda stay valid.
    if (infStep == INF_STEP_OWN_THREAD && infThread.Start([&entry, &catalog] { RemoveInfFiles(entry, catalog); })) {
        for (int position = 45; position <= 79; ++position) {
            view.ShowProgress(position);
            CleanerSleep(400);
        }
        infThread.Join();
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
