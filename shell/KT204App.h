// The main program's application object.
#pragma once
#include <memory>

#include "base/App.h"
#include "base/Scoped.h"

class CKT204Frame;

#define KT204_MUTEX_NAME L"KT204 Program Running"

class CKT204App : public base::CApp {
public:
    CKT204App();
    ~CKT204App() override;

protected:
    bool InitInstance() override;
    int ExitInstance(int exitCode) override;

private:
    // Members are destroyed in reverse order, so the frame goes first, while the language module
    // its texts come from is still mapped.
    base::CScopedModule m_hLanguage;
    base::CScopedHandle m_hMutex;
    std::unique_ptr<CKT204Frame> m_pFrame;
};
