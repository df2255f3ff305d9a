/*
 * Runs the main dialog. The static procedure links each window to its PacerDialog through
 * DWLP_USER, and handle routes messages to the object's members. On WM_INITDIALOG the object
 * extends the system menu, sets its icons and fills the queue list from monitoredQueues; Reload
 * clears the list and fills it again. Each interval button reads the selected name back from the
 * combo box, passes it to writeInterval, and shows whatever notice noticeFor gives for the
 * outcome.
 */
#include "pacer_dialog.h"

#include <vector>

#include "../pacer/interval_writer.h"
#include "../pacer/monitored_queues.h"
#include "about_dialog.h"
#include "paint_scope.h"
#include "resource.h"

namespace statuspacer {

PacerDialog::PacerDialog(HINSTANCE instance) : instance_(instance) {}

INT_PTR PacerDialog::run() {
    // The object's address arrives as the init parameter so the procedure can find it; the object
    // must outlive this call.
    return DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_STATUSPACER_DIALOG), nullptr, procedure,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK PacerDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<PacerDialog*>(lParam);
        // Stored first so that the lookup below, and every later message, finds the object.
        // Messages that arrive before WM_INITDIALOG find null and get FALSE.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->window_ = window;
    }
    auto* dialog = reinterpret_cast<PacerDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return dialog != nullptr ? dialog->handle(message, wParam, lParam) : FALSE;
}

INT_PTR PacerDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        initialise();
        return TRUE;
    case WM_SYSCOMMAND:
        // The system keeps the low four bits of a system command for itself, so they are masked
        // off before comparing with IDM_ABOUTBOX.
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            showAboutBox(instance_, window_);
            return TRUE;
        }
        return FALSE;
    case WM_PAINT:
        // Only the minimised window is drawn here; otherwise FALSE leaves painting to the default
        // handling.
        return paintMinimised() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(bigIcon_);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_RELOAD:
            // Emptied first, because CB_ADDSTRING appends and a refill would otherwise add every
            // name twice.
            SendDlgItemMessageW(window_, IDC_PRINTER_LIST, CB_RESETCONTENT, 0, 0);
            fillPrinterList();
            return TRUE;
        case IDC_INVALID:
            storeInterval(kIntervalInvalid);
            return TRUE;
        case IDC_SET_DEFAULT:
            storeInterval(kIntervalDefault);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            EndDialog(window_, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void PacerDialog::initialise() {
    addAboutItem();
    bigIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    smallIcon_ =
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    fillPrinterList();
}

void PacerDialog::addAboutItem() {
    // LoadStringW with no buffer length hands out the read-only text itself.
    LPCWSTR text = nullptr;
    const int length = LoadStringW(instance_, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
        return;
    // A resource string need not end in a terminator, so exactly `length` characters are copied,
    // which gives AppendMenuW a terminated string.
    const WideText item(text, static_cast<std::size_t>(length));
    HMENU systemMenu = GetSystemMenu(window_, FALSE);
    if (systemMenu == nullptr)
        return;
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, item.c_str());
}

void PacerDialog::fillPrinterList() {
    HWND list = GetDlgItem(window_, IDC_PRINTER_LIST);
    // Names are added as they come, so a queue that monitoredQueues returns twice shows up twice
    // in the list.
    for (const WideText& name : monitoredQueues())
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The list sorts itself: this is the first name in its order, or nothing.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

WideText PacerDialog::selectedQueue() const {
    HWND list = GetDlgItem(window_, IDC_PRINTER_LIST);
    const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // No selection, for example when the list is empty, gives the empty name.
    if (index == CB_ERR)
        return WideText();
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length <= 0)
        return WideText();
    // One character more than the reported length, for the terminator that CB_GETLBTEXT writes.
    std::vector<WCHAR> text(static_cast<std::size_t>(length) + 1, 0);
    const LRESULT copied =
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // A copy longer than the reported length is not believed and gives the empty name.
    if (copied == CB_ERR || copied > length)
        return WideText();
    return WideText(text.data(), static_cast<std::size_t>(copied));
}

void PacerDialog::storeInterval(DWORD interval) {
    // The name is read when the button is clicked, so the write goes to whatever the list shows as
    // selected. A null notice means the user is told nothing.
    const Notice* notice = noticeFor(writeInterval(selectedQueue(), interval));
    if (notice == nullptr)
        return;
    const UINT icon = notice->icon == NoticeIcon::Information ? MB_ICONINFORMATION : MB_ICONERROR;
    MessageBoxW(window_, notice->text, kNoticeCaption, MB_OK | icon);
}

bool PacerDialog::paintMinimised() {
    if (!IsIconic(window_))
        return false;
    PaintScope paint(window_);
    SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint.dc()), 0);
    RECT client;
    GetClientRect(window_, &client);
    // Centres the icon; the +1 rounds an odd remainder up. For example, a client 101 pixels wide
    // with a 32-pixel icon gives x = (101 - 32 + 1) / 2 = 35.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(paint.dc(), x, y, bigIcon_);
    return true;
}

} // namespace statuspacer
