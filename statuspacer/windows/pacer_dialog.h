// The main dialog: the list of queues served by the language monitor and the
// two buttons that store the interval on the selected one.
#pragma once

#include <windows.h>

#include "../pacer/wide_text.h"

namespace statuspacer {

class PacerDialog {
  public:
    explicit PacerDialog(HINSTANCE instance);
    // Shows the dialog modally until the user closes it.
    INT_PTR run();

  private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);

    void initialise();
    void addAboutItem();
    void fillPrinterList();
    WideText selectedQueue() const;
    void storeInterval(DWORD interval);
    bool paintMinimised();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    // Shared resource icons: the system owns them.
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

} // namespace statuspacer
