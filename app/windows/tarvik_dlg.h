// The main dialog of Tarvik.exe, which hosts the monitor, and its About box.
#pragma once

#include <cstdint>
#include <string>

#include "app/windows/dialog_layer.h"

class CTarvikDlg : public CDialogBase {
  public:
    explicit CTarvikDlg(HWND parent);
    ~CTarvikDlg() override;

    HICON m_hIcon;
    std::uintptr_t m_timerId = 0;
    std::wstring m_statusText;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

  private:
    bool OnSysCommand(UINT id);
    bool OnPaint();
    void OnDestroy();
};

class CAboutDlg : public CDialogBase {
  public:
    explicit CAboutDlg(HWND parent);
    ~CAboutDlg() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// The running main dialog, the target of SetStatusText; null while none runs.
extern CTarvikDlg* runningDialog;
