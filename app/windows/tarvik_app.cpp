/*
 * Starts the program. Constructing theApp registers it with CAppBase before wWinMain runs, and
 * RunApplication then calls InitInstance, which shows the main dialog modally and returns once it
 * has closed.
 */
#include "app/windows/tarvik_app.h"

#include <commctrl.h>

#include "app/windows/tarvik_dlg.h"
#include "resources/resource.h"

CTarvikApp theApp;

CTarvikApp::CTarvikApp() {
    m_dwRestartManagerSupportFlags = RestartSupport;
}

CTarvikApp::~CTarvikApp() = default;

BOOL CTarvikApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    CAppBase::InitInstance();

    CTarvikDlg dialog(nullptr);
    m_pMainWnd = &dialog;
    // DoModal's result is dropped here: QuitProgram passes its status on through m_exitCode
    // instead.
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;  // the program ends when its dialog has closed
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return RunApplication(instance);
}
