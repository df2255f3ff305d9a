// StatusPacer.exe under Wine, against Wine's own spooler: this program
// installs drivers (one naming the language monitor) and queues, starts the
// dialog beside it, drives it by control id, reads the printer data back and
// keeps pictures of the main dialog and the About box (BMP files in the
// working folder). One program and one dialog for the whole subject.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../statuspacer/windows/resource.h"

namespace {

const WCHAR kMonitor[] = TEXT("Kelo Vantrix Language Monitor Host for ZQ450");
const WCHAR kMainCaption[] = TEXT("Pacewright 1.0.0.0");
const WCHAR kAboutCaption[] = TEXT("バージョン情報 StatusPacer");
const WCHAR kDialogClass[] = TEXT("#32770");
const WCHAR kWritten[] = TEXT("Registed Successfully!!          ");
const WCHAR kRefused[] = TEXT("Registration Failure!!           ");

struct DriverRow {
    const WCHAR* name;
    const WCHAR* monitor;
};
const DriverRow kDrivers[] = {
    {TEXT("Pacer ZQ450 Driver"), kMonitor},
    {TEXT("Pacer Other Driver"), TEXT("Some Other Language Monitor")},
    {TEXT("Pacer Folded Driver"), TEXT("kelo vantrix language monitor host for zq450")},
};
struct QueueRow {
    const WCHAR* name;
    const WCHAR* driver;
};
// Added before the dialog starts; B before A, so the list's order is its own.
const QueueRow kQueues[] = {
    {TEXT("Pacer Counter B"), TEXT("Pacer ZQ450 Driver")},
    {TEXT("Pacer Counter A"), TEXT("Pacer ZQ450 Driver")},
    {TEXT("Pacer Kitchen"), TEXT("Pacer Other Driver")},
    {TEXT("Pacer Folded"), TEXT("Pacer Folded Driver")},
};
// Added while the dialog is open; sorts before the others.
const QueueRow kLateQueue = {TEXT("Pacer Counter 0"), TEXT("Pacer ZQ450 Driver")};

std::wstring ownFolder() {
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(TEXT('\\')) + 1);
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (WCHAR c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Waits for a condition that another process brings about (a window appears
// or goes), bounded so a dialog that never answers fails the test; the bound
// is generous, since under emulation a program's first window can take
// minutes.
template <typename Condition> bool waitFor(Condition condition) {
    for (int round = 0; round < 15000; ++round) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

void removeQueue(const WCHAR* name) {
    std::wstring queue = name;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (OpenPrinterW(&queue[0], &printer, &defaults)) {
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
}

void addQueue(const QueueRow& row) {
    std::wstring name = row.name, driver = row.driver, port = TEXT("LPT1:"), processor = TEXT("WinPrint"),
                 dataType = TEXT("RAW");
    PRINTER_INFO_2W info = {};
    info.pPrinterName = &name[0];
    info.pPortName = &port[0];
    info.pDriverName = &driver[0];
    info.pPrintProcessor = &processor[0];
    info.pDatatype = &dataType[0];
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr) << narrow(row.name) << ": " << GetLastError();
    ClosePrinter(printer);
}

struct DataRead {
    DWORD result = ERROR_SUCCESS;
    DWORD type = 0;
    DWORD size = 0;
    BYTE bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

DataRead readInterval(const WCHAR* queue) {
    std::wstring name = queue;
    DataRead read;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(&name[0], &printer, nullptr)) {
        read.result = GetLastError();
        return read;
    }
    read.result = GetPrinterDataExW(printer, TEXT("\\\\"), TEXT("BackgroundStatusInterval"), &read.type, read.bytes,
                                    sizeof read.bytes, &read.size);
    ClosePrinter(printer);
    return read;
}

// Whether this spooler takes printer data under the key the dialog uses, on a
// queue the dialog does not list.
DWORD spoolerTakesTheKey() {
    std::wstring name = TEXT("Pacer Kitchen");
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(&name[0], &printer, &defaults))
        return GetLastError();
    DWORD value = 3;
    const DWORD result = SetPrinterDataExW(printer, TEXT("\\\\"), TEXT("BackgroundStatusInterval"), REG_DWORD,
                                           reinterpret_cast<LPBYTE>(&value), sizeof value);
    ClosePrinter(printer);
    return result;
}

std::wstring windowText(HWND window) {
    WCHAR text[512] = {};
    const int length = GetWindowTextW(window, text, 512);
    return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::wstring className(HWND window) {
    WCHAR name[64] = {};
    const int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The texts of a dialog's static controls, in the order of its controls.
std::vector<std::wstring> staticTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (lstrcmpiW(className(child).c_str(), TEXT("Static")) == 0 && (style & SS_TYPEMASK) != SS_ICON &&
            !windowText(child).empty())
            texts.push_back(windowText(child));
    }
    return texts;
}

// A top-level dialog of the process with this caption, owned by `owner`.
HWND ownedDialog(DWORD process, HWND owner, const WCHAR* caption) {
    for (HWND window = FindWindowExW(nullptr, nullptr, kDialogClass, caption); window != nullptr;
         window = FindWindowExW(nullptr, window, kDialogClass, caption)) {
        DWORD windowProcess = 0;
        GetWindowThreadProcessId(window, &windowProcess);
        if (windowProcess == process && GetWindow(window, GW_OWNER) == owner && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The screen inside `area` as a 24-bit BMP file.
bool saveScreen(const RECT& area, const std::wstring& file) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<BYTE> pixels(stride * static_cast<DWORD>(height));
    const int rows =
        GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height)
        return false;
    BITMAPFILEHEADER fileHeader = {};
    fileHeader.bfType = 0x4D42;
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = _wfopen(file.c_str(), TEXT("wb"));
    if (out == nullptr)
        return false;
    bool written = fwrite(&fileHeader, sizeof fileHeader, 1, out) == 1 && fwrite(&header, sizeof header, 1, out) == 1 &&
                   fwrite(pixels.data(), pixels.size(), 1, out) == 1;
    written = fclose(out) == 0 && written;
    return written;
}

RECT unionOf(HWND first, HWND second) {
    RECT a = {}, b = {}, both = {};
    GetWindowRect(first, &a);
    GetWindowRect(second, &b);
    UnionRect(&both, &a, &b);
    return both;
}

// Xvfb has no window manager: Wine draws the frames and captions of
// StatusPacer's windows itself, so the pictures show them.
const WCHAR kAppX11Key[] = TEXT("Software\\Wine\\AppDefaults\\StatusPacer.exe\\X11 Driver");

void letWineDrawTheFrames() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kAppX11Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const WCHAR no[] = TEXT("N");
    EXPECT_EQ(RegSetValueExW(key, TEXT("Decorated"), 0, REG_SZ, reinterpret_cast<const BYTE*>(no), sizeof no),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A registry value set for the test's run and put back as it was afterwards.
class ValueOverride {
  public:
    ValueOverride(const WCHAR* key, std::wstring name) : key_(key), name_(std::move(name)) {}

    void set(DWORD type, const std::vector<WCHAR>& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        if (!saved_) {
            had_ = RegQueryValueExW(key, name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
            original_.assign(size, 0);
            if (had_ && size > 0)
                RegQueryValueExW(key, name_.c_str(), nullptr, nullptr, original_.data(), &size);
            saved_ = true;
        }
        EXPECT_EQ(RegSetValueExW(key, name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size() * sizeof(WCHAR))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    void restore() {
        HKEY key = nullptr;
        if (!saved_ || RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (had_)
            RegSetValueExW(key, name_.c_str(), 0, type_, original_.data(), static_cast<DWORD>(original_.size()));
        else
            RegDeleteValueW(key, name_.c_str());
        RegCloseKey(key);
        saved_ = false;
    }

  private:
    const WCHAR* key_;
    std::wstring name_;
    bool saved_ = false;
    bool had_ = false;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> original_;
};

std::vector<WCHAR> zeroEnded(const WCHAR* text, int zeros) {
    std::vector<WCHAR> data(text, text + lstrlenW(text));
    data.insert(data.end(), static_cast<std::size_t>(zeros), 0);
    return data;
}

// The face Wine draws a font name with on this machine.
std::wstring drawnFace(const LOGFONTW& font) {
    HDC screen = GetDC(nullptr);
    HFONT created = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(screen, created);
    WCHAR face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
    DeleteObject(created);
    ReleaseDC(nullptr, screen);
    return std::wstring(face, length > 0 ? static_cast<std::size_t>(length) - 1 : 0);
}

// Japanese glyphs under Wine: the dialogs' font "MS UI Gothic" is not here,
// so the Japanese font the machine has (fonts-vlgothic) stands in for it; and
// the captions are drawn with whatever face Wine found for its caption font,
// which gets that Japanese font linked behind it, as Windows links its
// Japanese UI font behind its caption font.
const WCHAR kSubstitutesKey[] = TEXT("Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes");
const WCHAR kSystemLinkKey[] = TEXT("Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink");

ValueOverride dialogFont(kSubstitutesKey, TEXT("MS UI Gothic"));
ValueOverride* captionLink = nullptr;

void letWineDrawJapanese() {
    dialogFont.set(REG_SZ, zeroEnded(TEXT("VL PGothic"), 1));
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const std::wstring face = drawnFace(metrics.lfCaptionFont);
    ASSERT_FALSE(face.empty());
    static ValueOverride link(kSystemLinkKey, face);
    captionLink = &link;
    link.set(REG_MULTI_SZ, zeroEnded(TEXT("VL-Gothic-Regular.ttf,VL Gothic"), 2));
}

void putFontsBack() {
    dialogFont.restore();
    if (captionLink != nullptr)
        captionLink->restore();
}

class StatusPacerDialog : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        letWineDrawTheFrames();
        letWineDrawJapanese();
        removeQueue(kLateQueue.name);
        for (const QueueRow& row : kQueues)
            removeQueue(row.name);
        for (const DriverRow& row : kDrivers) {
            std::wstring name = row.name, monitor = row.monitor, driverFile = TEXT("wineps.drv"),
                         dataFile = TEXT("generic.ppd");
            DRIVER_INFO_3W info = {};
            info.cVersion = 3;
            info.pName = &name[0];
            info.pDriverPath = &driverFile[0];
            info.pConfigFile = &driverFile[0];
            info.pDataFile = &dataFile[0];
            info.pMonitorName = &monitor[0];
            ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)))
                << narrow(row.name) << ": " << GetLastError();
        }
        for (const QueueRow& row : kQueues)
            addQueue(row);

        std::wstring command = TEXT("\"") + ownFolder() + TEXT("StatusPacer.exe\"");
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(
            CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            << GetLastError();
        WaitForInputIdle(process_.hProcess, 300000);
        ASSERT_TRUE(waitFor([] {
            dialog_ = FindWindowW(kDialogClass, kMainCaption);
            return dialog_ != nullptr && IsWindowVisible(dialog_);
        })) << "the main dialog did not appear";
    }

    static void TearDownTestSuite() {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 300000);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
            process_ = {};
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, kAppX11Key);
        putFontsBack();
        removeQueue(kLateQueue.name);
        for (const QueueRow& row : kQueues)
            removeQueue(row.name);
        for (const DriverRow& row : kDrivers) {
            std::wstring name = row.name;
            DeletePrinterDriverW(nullptr, nullptr, &name[0]);
        }
    }

    static std::vector<std::wstring> listed() {
        HWND list = GetDlgItem(dialog_, IDC_PRINTER_LIST);
        std::vector<std::wstring> names;
        const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::vector<WCHAR> text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, 0);
            SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            names.push_back(text.data());
        }
        return names;
    }

    static std::wstring selected() {
        HWND list = GetDlgItem(dialog_, IDC_PRINTER_LIST);
        const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR)
            return TEXT("(none)");
        const std::vector<std::wstring> names = listed();
        return static_cast<std::size_t>(index) < names.size() ? names[static_cast<std::size_t>(index)] : TEXT("?");
    }

    // Presses a value button and returns the text of the message box it
    // brings up, after closing the box.
    static std::wstring pressAndReadNotice(int button) {
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog_, button)));
        HWND box = nullptr;
        if (!waitFor([&] { return (box = ownedDialog(process_.dwProcessId, dialog_, TEXT("Information"))); }))
            return TEXT("(no message box)");
        const std::vector<std::wstring> texts = staticTexts(box);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the message box stayed";
        return texts.empty() ? TEXT("(no text)") : texts.front();
    }

    static PROCESS_INFORMATION process_;
    static HWND dialog_;
};

PROCESS_INFORMATION StatusPacerDialog::process_ = {};
HWND StatusPacerDialog::dialog_ = nullptr;

TEST_F(StatusPacerDialog, StartsWithExactlyTheQueuesOfTheMonitorAndTheFirstSelected) {
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(listed(), (std::vector<std::wstring>{TEXT("Pacer Counter A"), TEXT("Pacer Counter B")}));
    EXPECT_EQ(narrow(selected()), "Pacer Counter A");
    // The controls of the resource, by id.
    const struct {
        int id;
        const WCHAR* text;
    } buttons[] = {
        {IDC_RELOAD, TEXT("&Reload")}, {IDC_INVALID, TEXT("Invalid (0)")}, {IDC_SET_DEFAULT, TEXT("Set Default (3)")}};
    for (const auto& button : buttons)
        EXPECT_EQ(narrow(windowText(GetDlgItem(dialog_, button.id))), narrow(button.text));
    EXPECT_EQ(staticTexts(dialog_), (std::vector<std::wstring>{TEXT("Printer :")}));
    EXPECT_TRUE(GetWindowLongW(dialog_, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    RECT area = {};
    GetWindowRect(dialog_, &area);
    EXPECT_TRUE(saveScreen(area, ownFolder() + TEXT("statuspacer-main.bmp")));
}

// The control's rectangle in the dialog's client area, in pixels.
RECT clientRectOf(HWND dialog, HWND control) {
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST_F(StatusPacerDialog, ControlsSitWhereTheResourcePutsThem) {
    ASSERT_NE(dialog_, nullptr);
    const LONG style = GetWindowLongW(dialog_, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
    HWND list = GetDlgItem(dialog_, IDC_PRINTER_LIST);
    const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
    EXPECT_EQ(listStyle & 0x3, CBS_DROPDOWNLIST);
    EXPECT_TRUE(listStyle & CBS_SORT);
    // WS_VSCROLL is not looked for: the combo box hands it to its drop-down
    // list and takes it off its own style.
    EXPECT_TRUE(listStyle & WS_TABSTOP);
    // Dialog units to pixels, from two controls of the table: the list's
    // width (161) and the Reload button's height (17).
    const RECT listRect = clientRectOf(dialog_, list);
    const RECT reload = clientRectOf(dialog_, GetDlgItem(dialog_, IDC_RELOAD));
    const double perX = (listRect.right - listRect.left) / 161.0;
    const double perY = (reload.bottom - reload.top) / 17.0;
    ASSERT_GT(perX, 0.0);
    ASSERT_GT(perY, 0.0);
    const struct {
        int id;
        int x, y, width, height;
    } table[] = {
        {IDC_PRINTER_LIST, 40, 10, 161, -1},
        {IDC_RELOAD, 151, 28, 50, 17},
        {IDC_INVALID, 127, 56, 74, 17},
        {IDC_SET_DEFAULT, 127, 76, 74, 17},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        const RECT rect = clientRectOf(dialog_, GetDlgItem(dialog_, row.id));
        EXPECT_NEAR(rect.left, row.x * perX, 1.5);
        EXPECT_NEAR(rect.top, row.y * perY, 1.5);
        EXPECT_NEAR(rect.right - rect.left, row.width * perX, 1.5);
        // A closed drop-down list is as high as its edit field, not its list.
        if (row.height > 0) {
            EXPECT_NEAR(rect.bottom - rect.top, row.height * perY, 1.5);
        }
    }
    // The client area is the dialog's 218 x 105.
    RECT client = {};
    GetClientRect(dialog_, &client);
    EXPECT_NEAR(client.right, 218 * perX, 1.5);
    EXPECT_NEAR(client.bottom, 105 * perY, 1.5);
}

TEST_F(StatusPacerDialog, ValueButtonsStoreThreeAndZeroOnTheSelectedQueue) {
    ASSERT_NE(dialog_, nullptr);
    // Wine's spooler may refuse the key "\\" for printer data; then the
    // dialog must say so, and nothing may read back.
    const DWORD keyTaken = spoolerTakesTheKey();
    std::printf("[ info ] this spooler answers %lu to printer data under \"\\\\\"\n",
                static_cast<unsigned long>(keyTaken));
    const struct {
        int button;
        DWORD value;
    } presses[] = {{IDC_SET_DEFAULT, 3}, {IDC_INVALID, 0}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.value);
        const std::wstring notice = pressAndReadNotice(press.button);
        const DataRead read = readInterval(TEXT("Pacer Counter A"));
        if (keyTaken == ERROR_SUCCESS) {
            EXPECT_EQ(narrow(notice), narrow(kWritten));
            ASSERT_EQ(read.result, static_cast<DWORD>(ERROR_SUCCESS));
            EXPECT_EQ(read.type, static_cast<DWORD>(REG_DWORD));
            ASSERT_EQ(read.size, 4u);
            DWORD value = 0xFFFFFFFFu;
            memcpy(&value, read.bytes, sizeof value);
            EXPECT_EQ(value, press.value);
        } else {
            EXPECT_EQ(narrow(notice), narrow(kRefused));
            EXPECT_NE(read.result, static_cast<DWORD>(ERROR_SUCCESS));
        }
        // The queue not selected never gets the value.
        EXPECT_NE(readInterval(TEXT("Pacer Counter B")).result, static_cast<DWORD>(ERROR_SUCCESS));
    }
}

TEST_F(StatusPacerDialog, ReloadPicksUpAQueueAddedMeanwhileAndSelectsTheFirst) {
    ASSERT_NE(dialog_, nullptr);
    addQueue(kLateQueue);
    // Sent, not posted: the list is filled again when the call returns.
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDC_RELOAD, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog_, IDC_RELOAD)));
    EXPECT_EQ(listed(),
              (std::vector<std::wstring>{TEXT("Pacer Counter 0"), TEXT("Pacer Counter A"), TEXT("Pacer Counter B")}));
    EXPECT_EQ(narrow(selected()), "Pacer Counter 0");
}

TEST_F(StatusPacerDialog, TheSystemMenuItemOpensTheAboutBoxAndOkClosesIt) {
    ASSERT_NE(dialog_, nullptr);
    // The item the dialog appended to its system menu.
    HMENU systemMenu = GetSystemMenu(dialog_, FALSE);
    WCHAR item[64] = {};
    const int length = GetMenuStringW(systemMenu, IDM_ABOUTBOX, item, 64, MF_BYCOMMAND);
    if (length == 0 && GetMenuItemCount(systemMenu) < 0) {
        // Known difference: Wine keeps menus inside their process, so the item
        // cannot be read from here; the command below is the one it carries.
        std::printf("[ skip ] system menu of another process not readable under Wine\n");
    } else {
        EXPECT_EQ(narrow(std::wstring(item, length > 0 ? static_cast<std::size_t>(length) : 0)),
                  "Version Info StatusPacer(&A)...");
    }
    // The system keeps the four low bits of a system command for itself; the
    // item must open the box whatever they carry.
    PostMessageW(dialog_, WM_SYSCOMMAND, IDM_ABOUTBOX | 0x0003, 0);
    HWND about = nullptr;
    ASSERT_TRUE(waitFor([&] { return (about = ownedDialog(process_.dwProcessId, dialog_, kAboutCaption)); }))
        << "no About box";
    const std::vector<std::wstring> texts = staticTexts(about);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(narrow(texts[0]), "StatusPacer Version 1.0");
    EXPECT_EQ(narrow(windowText(GetDlgItem(about, IDOK))), "OK");
    EXPECT_TRUE(saveScreen(unionOf(dialog_, about), ownFolder() + TEXT("statuspacer-about.bmp")));
    PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(about, IDOK)));
    EXPECT_TRUE(waitFor([&] { return !IsWindow(about); }));
    EXPECT_TRUE(IsWindow(dialog_));
}

TEST_F(StatusPacerDialog, ClosingTheDialogEndsTheProgram) {
    ASSERT_NE(dialog_, nullptr);
    PostMessageW(dialog_, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 300000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

} // namespace
