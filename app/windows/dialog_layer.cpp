/*
 * Runs an application object and its modal dialogs on plain Win32 calls. A CAppBase registers
 * itself in one global pointer, and RunApplication calls its InitInstance, where the dialogs run.
 * DoModal passes the dialog object to its window, and DialogProc fetches it back for later
 * messages, offering each to OnMessage before its own handling of OK, Cancel and destruction.
 * UpdateData moves text between members and controls, with one flag giving the direction.
 */
#include "app/windows/dialog_layer.h"

namespace {

// Not owned: the object's constructor sets it and its destructor clears it.
CAppBase* application = nullptr;

// A dialog opens centred on its owner, or on the screen's work area when it has none.
void CenterDialog(HWND window) {
    RECT area;
    const HWND owner = GetWindow(window, GW_OWNER);
    // A hidden or minimised owner has no useful place on the screen, so the work area is used
    // instead.
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT rect;
    GetWindowRect(window, &rect);
    // In an area 1920 wide starting at 0, a dialog 400 wide is placed at (1920 - 400) / 2 = 760.
    const int x = area.left + ((area.right - area.left) - (rect.right - rect.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (rect.bottom - rect.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CAppBase::CAppBase() {
    application = this;
}

CAppBase::~CAppBase() {
    // An application object built later may have taken the place; destroying an earlier one must
    // not remove it.
    if (application == this) {
        application = nullptr;
    }
}

BOOL CAppBase::InitInstance() {
    return TRUE;
}

CAppBase* GetApp() {
    return application;
}

int RunApplication(HINSTANCE instance) {
    if (application == nullptr) {
        return 1;
    }
    // Set before InitInstance, because DoModal takes the instance for its dialog template from
    // here.
    application->m_hInstance = instance;
    if (application->m_dwRestartManagerSupportFlags & CAppBase::RestartSupport) {
        RegisterApplicationRestart(nullptr, 0);
    }
    // A dialog program does all its work inside InitInstance; it never returns true.
    application->InitInstance();
    return application->m_exitCode;
}

void DDX_Text(CDataExchange* pDX, int id, std::wstring& value) {
    const HWND control = GetDlgItem(pDX->m_hWnd, id);
    if (!pDX->m_bSaveAndValidate) {
        SetWindowTextW(control, value.c_str());
        return;
    }
    const int length = GetWindowTextLengthW(control);
    // One character more than the text, for the terminating null that GetWindowTextW writes. It
    // returns the count without that null, so for "abc" the buffer is 4 long and is cut back to 3.
    value.assign(static_cast<std::size_t>(length) + 1, L'\0');
    value.resize(static_cast<std::size_t>(GetWindowTextW(control, value.data(), length + 1)));
}

CDialogBase::CDialogBase(UINT templateId, HWND parent)
    : m_templateId(templateId), m_parent(parent) {}

CDialogBase::~CDialogBase() = default;

// Returns only once EndDialog has been called, so the object outlives its window.
INT_PTR CDialogBase::DoModal() {
    const HINSTANCE instance =
        GetApp() != nullptr ? GetApp()->m_hInstance : GetModuleHandleW(nullptr);
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(m_templateId), m_parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void CDialogBase::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}

// Always returns TRUE: a DoDataExchange has no way here to report bad input.
BOOL CDialogBase::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange{saveAndValidate != FALSE, m_hWnd};
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialogBase::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialogBase::DoDataExchange(CDataExchange*) {}

void CDialogBase::OnOK() {
    // The controls must be read while the window still exists; Cancel skips this and leaves the
    // members as they were.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialogBase::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialogBase::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) {
    return false;
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialogBase*>(lParam);
        // The pointer and the handle are stored before OnInitDialog runs, because UpdateData needs
        // the handle and messages sent meanwhile need the object.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->m_hWnd = window;
        CenterDialog(window);
        return dialog->OnInitDialog();
    }
    auto* dialog = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    if (dialog == nullptr) {
        return FALSE;  // messages before WM_INITDIALOG
    }
    INT_PTR result = 0;
    // Asked first, so a dialog can take over any message, OK and Cancel included.
    if (dialog->OnMessage(message, wParam, lParam, result)) {
        // The drag icon is answered through the procedure's own return value (like the colour
        // messages, which no dialog here handles); every other result through DWLP_MSGRESULT.
        if (message == WM_QUERYDRAGICON) {
            return result;
        }
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                dialog->OnOK();
                return TRUE;
            }
            // Windows also sends this command for the Esc key and the close box.
            if (LOWORD(wParam) == IDCANCEL) {
                dialog->OnCancel();
                return TRUE;
            }
            return FALSE;
        // The last message a window gets. Both links are cut, so neither side keeps a reference to
        // the other.
        case WM_NCDESTROY:
            dialog->m_hWnd = nullptr;
            SetWindowLongPtrW(window, DWLP_USER, 0);
            return FALSE;
        default:
            return FALSE;
    }
}
