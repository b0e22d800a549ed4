/*
 * Runs the monitor for as long as the main dialog exists: OnInitDialog starts it, and WM_DESTROY
 * stops it. Outside the class, SetStatusText and QuitProgram reach the dialog through
 * runningDialog, which is set only between those two points, so both check it for null. Messages
 * come in through OnMessage, whose false result hands them to the default dialog handling.
 */
#include "app/windows/tarvik_dlg.h"

#include <cstdio>

#include "app/monitor.h"
#include "app/windows/tarvik_app.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "resources/resource.h"

CTarvikDlg* runningDialog = nullptr;

CTarvikDlg::CTarvikDlg(HWND parent)
    : CDialogBase(IDD_TARVIK_DIALOG, parent),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

CTarvikDlg::~CTarvikDlg() = default;

void CTarvikDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_STATUS, m_statusText);
}

BOOL CTarvikDlg::OnInitDialog() {
    CDialogBase::OnInitDialog();

    if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE)) {
        wchar_t about[64] = L"";
        LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 64);
        // A string that failed to load leaves the buffer empty, and the menu then gets neither the
        // separator nor a blank item.
        if (about[0] != L'\0') {
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // Both globals are set before StartMonitor, so a SetStatusText or QuitProgram call made while
    // the monitor starts already finds the dialog.
    runningDialog = this;
    platformMainWindow = m_hWnd;
    m_timerId = StartMonitor();
    if (EnsureMonitorState().settings.PlaySoundsLocally) {
        PrepareSoundOutput();
    }
    return TRUE;
}

bool CTarvikDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
    switch (message) {
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<UINT>(wParam));
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(m_hIcon);
            return true;
        case WM_DESTROY:
            OnDestroy();
            return false;  // the dialog's own destroy handling runs as well
        default:
            return false;
    }
}

// The About item opens the About box; the system's own commands go on to the default handling.
// The low 4 bits of a command are the system's own, so they take no part in the comparison.
bool CTarvikDlg::OnSysCommand(UINT id) {
    // A close command arriving as 0xF063 masks to 0xF060, which is SC_CLOSE. The comparison can
    // match only if IDM_ABOUTBOX itself has its low 4 bits clear.
    if ((id & 0xFFF0) != IDM_ABOUTBOX) {
        return false;
    }
    CAboutDlg about(m_hWnd);
    about.DoModal();
    return true;
}

// Minimised, the window shows its icon in the middle of its client area; otherwise the dialog
// paints itself.
bool CTarvikDlg::OnPaint() {
    // Returning before BeginPaint leaves the update region untouched for the dialog's own
    // painting.
    if (!IsIconic(m_hWnd)) {
        return false;
    }
    PAINTSTRUCT paint;
    const HDC context = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The added 1 rounds an odd margin up: a client width of 37 with a 32-pixel icon gives (37 -
    // 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(context, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return true;
}

void CTarvikDlg::OnDestroy() {
    // The monitor stops before the sound output, and the globals are cleared last, so a status
    // text set during the stop still has its dialog.
    StopMonitor(m_timerId);
    StopSoundOutput();
    runningDialog = nullptr;
    platformMainWindow = nullptr;
}

CAboutDlg::CAboutDlg(HWND parent) : CDialogBase(IDD_ABOUTBOX, parent) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange*) {}

void SetStatusText(const std::wstring& text) {
    if (runningDialog == nullptr) {
        return;
    }
    runningDialog->m_statusText = text;
    runningDialog->UpdateData(FALSE);
}

void QuitProgram(int status, const std::wstring& reason) {
    std::fwprintf(stderr, L"Tarvik: %ls\n", reason.c_str());
    // The status is recorded even when no dialog runs; in that case nothing is ended here and
    // control simply returns to the caller.
    theApp.m_exitCode = status;
    if (runningDialog != nullptr) {
        runningDialog->EndDialog(status);
    }
}
