// Resource and control ids of the dialog program, shared by the resource
// script and the window code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_STATUSPACER_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_RELOAD 1005
#define IDC_PRINTER_LIST 1006
#define IDC_INVALID 1028
#define IDC_SET_DEFAULT 1029

// System-menu command of the About box; the system keeps the low four bits.
#define IDM_ABOUTBOX 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
