// Identifiers of Tarvik.exe's resources, shared by the resource script and the dialogs.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TARVIK_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_STATUS 1000
#define IDM_ABOUTBOX 0x0010
