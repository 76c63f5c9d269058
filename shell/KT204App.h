// The main program's application object.
#pragma once
#include <memory>

#include "base/App.h"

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
    HINSTANCE m_hLanguage = nullptr;
    HANDLE m_hMutex = nullptr;
    std::unique_ptr<CKT204Frame> m_pFrame;
};
