// A small dialog layer of our own in place of the class library a Windows dialog program is
// usually built on: one application object whose InitInstance runs at start, and modal dialogs
// made from resource templates, with text data exchange and one message handler per class.
// Left out: document/view, ActiveX hosting, the shell manager, help and the registry, none of
// which the program uses.
#pragma once

#include <windows.h>

#include <string>

class CDialogBase;

// The one application object. Its constructor makes it the application that RunApplication
// starts.
class CAppBase {
  public:
    CAppBase();
    virtual ~CAppBase();

    // The program's start; returning false ends the program instead of entering a message pump.
    virtual BOOL InitInstance();

    static constexpr DWORD RestartSupport = 0x1;  // registered for restart by the system
    DWORD m_dwRestartManagerSupportFlags = 0;
    HINSTANCE m_hInstance = nullptr;
    CDialogBase* m_pMainWnd = nullptr;
    int m_exitCode = 0;  // the process's exit status
};

// The running application; null before its construction.
CAppBase* GetApp();

// Runs the application: InitInstance, then the exit status. Called by the entry point.
int RunApplication(HINSTANCE instance);

// Dialog data exchange: the direction, and the dialog whose controls take part.
struct CDataExchange {
    bool m_bSaveAndValidate;  // true: controls to members; false: members to controls
    HWND m_hWnd;
};

// Exchanges the text of control `id` with `value`.
void DDX_Text(CDataExchange* pDX, int id, std::wstring& value);

// A modal dialog from a resource template.
class CDialogBase {
  public:
    CDialogBase(UINT templateId, HWND parent);
    virtual ~CDialogBase();

    // Shows the dialog and runs its message loop until EndDialog; the value given to EndDialog,
    // or -1 when the dialog could not be created.
    INT_PTR DoModal();
    void EndDialog(int result);

    // Runs DoDataExchange in the given direction.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    HWND m_hWnd = nullptr;

  protected:
    // Data exchange runs once here, from members to controls.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // The default push button (or Enter) and Cancel (Escape, the close box) both end the dialog.
    virtual void OnOK();
    virtual void OnCancel();

    // The class's message map: handles `message` and returns true, with the message's result
    // in `result`, or returns false to leave it to the default dialog handling.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HWND m_parent;
};
