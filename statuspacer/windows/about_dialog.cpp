/*
 * Shows the About box modally. Its procedure closes the box on OK or Cancel and leaves every other
 * message to the default dialog handling.
 */
#include "about_dialog.h"

#include "resource.h"

namespace statuspacer {

namespace {

INT_PTR CALLBACK aboutProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // TRUE lets the system give focus to the default control.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The pressed button's id becomes the value DialogBoxParamW returns.
            EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void showAboutBox(HINSTANCE instance, HWND owner) {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, aboutProcedure, 0);
}

} // namespace statuspacer
