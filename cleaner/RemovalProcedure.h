// Steps 1 to 10 of a removal in their fixed order, with the status texts,
// the progress positions and the pauses that the two windows show.
#pragma once
#include <windows.h>

#include <string>

#include "PrinterCatalog.h"
#include "base/UiTask.h"

// The port text of a PORT_TYPE value: "LPT", "USB", "LPT / USB", or "OTHER"
// for any other value.
std::wstring PortTypeText(int portType);

class IRemovalView {
public:
    virtual ~IRemovalView() = default;
    virtual void ShowStatus(const std::wstring& text) = 0;
    virtual void ShowProgress(int position) = 0;
};

// How step 6 runs.
enum InfStepMode {
    INF_STEP_IN_LINE = 0,     // on the thread of the other steps; the bar goes from 45 to 80
    INF_STEP_OWN_THREAD = 1,  // on a thread of its own while the bar walks from 45 to 79
};

// Steps 1 to 10 on the calling thread (step 0 is the caller's). When step 6
// should have a thread of its own and none can be made, it runs in line.
void RunRemovalSteps(const CCatalogEntry& entry, CPrinterCatalog& catalog, IRemovalView& view, InfStepMode infStep);

// The view a removal on a worker thread reports to: each report is posted
// to the user-interface thread and shown there by the window's own view, in
// the order made. Reports made after the window's queue has closed are
// dropped; the window's view is never touched from the worker.
class CPostedRemovalView : public IRemovalView {
public:
    CPostedRemovalView(base::CUiTarget target, IRemovalView& window) : m_target(std::move(target)), m_window(&window) {}
    void ShowStatus(const std::wstring& text) override;
    void ShowProgress(int position) override;

private:
    base::CUiTarget m_target;
    IRemovalView* m_window;
};
