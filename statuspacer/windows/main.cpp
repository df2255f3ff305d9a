// StatusPacer: one modal dialog; the program ends when it closes.
#include <windows.h>

#include <commctrl.h>

#include "pacer_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    statuspacer::PacerDialog dialog(instance);
    dialog.run();
    return 0;
}
