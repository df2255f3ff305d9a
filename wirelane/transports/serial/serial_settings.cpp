#include "serial_settings.h"

#include "../common/device_path.h"

#include <cstdint>
#include <initializer_list>

namespace {

constexpr DWORD kAcceptedBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

bool isWhiteSpace(WCHAR c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal number at the start: leading white space and a sign allowed,
// digits up to the first other character. Large values saturate, so they are
// refused like any other rate that is not on the list.
int64_t leadingNumber(LPCWSTR text) {
    while (isWhiteSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < INT32_MAX)
            value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

LPCWSTR findComma(LPCWSTR text) {
    for (; *text != 0; ++text)
        if (*text == ',')
            return text;
    return nullptr;
}

bool isOneOf(WCHAR c, const char* letters) {
    for (; *letters != 0; ++letters)
        if (c == static_cast<WCHAR>(*letters))
            return true;
    return false;
}

} // namespace

bool readSerialSettings(LPCWSTR settings, SerialLineSettings& line) {
    // Fields 2 to 5 are known by their first character only.
    WCHAR firstOfField[4];
    LPCWSTR at = settings;
    for (WCHAR& first : firstOfField) {
        at = findComma(at);
        if (at == nullptr)
            return false;
        ++at;
        first = *at;
    }
    const int64_t baudRate = leadingNumber(settings);
    bool baudAccepted = false;
    for (DWORD accepted : kAcceptedBaudRates)
        baudAccepted = baudAccepted || baudRate == static_cast<int64_t>(accepted);
    if (!baudAccepted || !isOneOf(firstOfField[0], "neo") || !isOneOf(firstOfField[1], "78") ||
        !isOneOf(firstOfField[2], "12") || !isOneOf(firstOfField[3], "nch"))
        return false;
    line.baudRate = static_cast<DWORD>(baudRate);
    line.parity = firstOfField[0];
    line.dataBits = static_cast<BYTE>(firstOfField[1] - '0');
    line.stopBits = static_cast<BYTE>(firstOfField[2] - '0');
    line.flowControl = firstOfField[3];
    return true;
}

bool buildSerialDevicePath(LPCWSTR portName, WCHAR (&path)[kSerialDevicePathCapacity]) {
    return buildDevicePath(portName, TEXT("SERIAL:"), path, kSerialDevicePathCapacity);
}
