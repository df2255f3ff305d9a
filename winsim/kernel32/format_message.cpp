// FormatMessageW over the system message table: English texts for the error
// codes the product can meet, each ending in a line break as system messages
// do. Message sources other than the system table are not simulated.
#include <windows.h>

#include <initializer_list>

namespace {

// Codes winerror.h does not name for the product.
constexpr DWORD kSemaphoreTimeout = 121;   // ERROR_SEM_TIMEOUT
// Set as the last error when no table entry has the code asked for.
constexpr DWORD kMessageNotFound = 317;    // ERROR_MR_MID_NOT_FOUND
// Set as the last error for any language other than English or neutral.
constexpr DWORD kLanguageNotFound = 15105; // ERROR_RESOURCE_LANG_NOT_FOUND
// Of these flags, exactly FORMAT_MESSAGE_FROM_SYSTEM must be set: none is an invalid parameter,
// and any other mix is not implemented.
constexpr DWORD kSourceFlags = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
// Any bit outside this set makes the call fail with ERROR_INVALID_PARAMETER;
// FORMAT_MESSAGE_IGNORE_INSERTS is accepted and changes nothing, because no text has an insert.
constexpr DWORD kKnownFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | kSourceFlags |
                              FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_MAX_WIDTH_MASK;

// A code and its text, without the line break that layOut adds.
struct SystemMessage {
    DWORD code;
    const char16_t* text;
};

// The system message table. No text carries an insert.
constexpr SystemMessage kMessages[] = {
    {ERROR_SUCCESS, u"The operation succeeded."},
    {ERROR_INVALID_FUNCTION, u"The device does not support this function."},
    {ERROR_FILE_NOT_FOUND, u"The file or device was not found."},
    {ERROR_PATH_NOT_FOUND, u"The path was not found."},
    {ERROR_ACCESS_DENIED, u"Access was denied."},
    {ERROR_INVALID_HANDLE, u"The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory to carry out this command."},
    {ERROR_OUTOFMEMORY, u"There is not enough memory to complete the operation."},
    {ERROR_NOT_READY, u"The device is not ready."},
    {ERROR_GEN_FAILURE, u"A device attached to the system does not work."},
    {ERROR_SHARING_VIOLATION, u"The file is in use by another process."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_INVALID_PARAMETER, u"A parameter is not valid."},
    {ERROR_DISK_FULL, u"The disk has no room left."},
    {ERROR_CALL_NOT_IMPLEMENTED, u"This call is not implemented on this system."},
    {kSemaphoreTimeout, u"The time-out period of the device expired."},
    {ERROR_INSUFFICIENT_BUFFER, u"The buffer given to the call is too small."},
    {ERROR_INVALID_NAME, u"The name is not valid."},
    {ERROR_MOD_NOT_FOUND, u"The module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The procedure could not be found."},
    {ERROR_BUSY, u"The resource is busy."},
    {ERROR_ALREADY_EXISTS, u"The object already exists."},
    {ERROR_FILENAME_EXCED_RANGE, u"The file name or extension is too long."},
    {ERROR_MORE_DATA, u"More data is available."},
    {WAIT_TIMEOUT, u"The wait timed out."},
    {ERROR_NO_MORE_ITEMS, u"There are no more items."},
    {ERROR_NOT_OWNER, u"The caller does not own the mutex."},
    {kMessageNotFound, u"No message text was found for this message number."},
    {ERROR_OPERATION_ABORTED, u"The I/O operation was aborted, because its thread ended or the application asked so."},
    {ERROR_IO_INCOMPLETE, u"The overlapped I/O event is not signalled."},
    {ERROR_IO_PENDING, u"An overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, u"Access to a memory location was not valid."},
    {ERROR_INVALID_FLAGS, u"The flags are not valid."},
    {ERROR_NO_UNICODE_TRANSLATION, u"The character has no mapping in the target code page."},
    {ERROR_DLL_INIT_FAILED, u"The initialisation routine of a dynamic-link library failed."},
    {ERROR_DEVICE_NOT_CONNECTED, u"The device is not connected."},
    {ERROR_UNKNOWN_REVISION, u"The revision level is unknown."},
    {ERROR_INVALID_ACL, u"The access control list is not valid."},
    {ERROR_INVALID_SECURITY_DESCR, u"The security descriptor is not valid."},
    {ERROR_TIMEOUT, u"The operation returned because its time-out period expired."},
    {kLanguageNotFound, u"The message is not available in the language asked for."},
    // Windows, window classes and message queues.
    {1400, u"The window handle is not valid."},
    {1407, u"No window class of that name is registered."},
    {1408, u"The window belongs to another thread."},
    {1410, u"A window class of that name is registered already."},
    {1411, u"No window class of that name is registered."},
    {1412, u"Windows of the class are still open."},
    {1444, u"The thread identifier is not valid."},
    {ERROR_NOT_ENOUGH_QUOTA, u"The quota does not allow the command to be processed."},
    // Registry and the print spooler.
    {1010, u"The registry key is not valid."},
    {1011, u"The registry key could not be opened."},
    {124, u"The information level given to the call is not valid."},
    {1796, u"The port is not known."},
    {1797, u"The printer driver is not known."},
    {1801, u"The printer name is not valid."},
    {1802, u"The printer exists already."},
    {1804, u"The data type given is not valid."},
    {1905, u"The printer has been deleted."},
    {1906, u"The state of the printer is not valid."},
    {63, u"The file waiting to be printed was deleted."},
    {1784, u"The buffer given to the call is not valid."},
    {1803, u"The printer command is not valid."},
    {1805, u"The environment given is not valid."},
    {3001, u"The printer driver is in use by a printer."},
    {3003, u"No document was started on the printer."},
    // Windows Sockets.
    {10004, u"A blocking call was interrupted."},
    {10009, u"The file handle given is not valid."},
    {10013, u"Access to the socket was denied by its access permissions."},
    {10014, u"An address given to a socket call is not valid."},
    {10022, u"An argument given to a socket call is not valid."},
    {10024, u"Too many sockets are open."},
    {10035, u"A non-blocking socket operation could not be completed at once."},
    {10036, u"A blocking operation is in progress."},
    {10037, u"An operation is already in progress on this non-blocking socket."},
    {10038, u"The operation was attempted on something that is not a socket."},
    {10039, u"A destination address is required."},
    {10040, u"The datagram was larger than the buffer given for it."},
    {10041, u"The protocol does not support this type of socket."},
    {10042, u"The protocol does not know or does not support this option."},
    {10043, u"The protocol is not supported or not configured."},
    {10044, u"The socket type is not supported in this address family."},
    {10045, u"The operation is not supported for this type of socket."},
    {10046, u"The protocol family is not supported or not configured."},
    {10047, u"The address family is not supported by the protocol."},
    {10048, u"The address and port are already in use."},
    {10049, u"The address is not valid in its context."},
    {10050, u"The network is down."},
    {10051, u"The network cannot be reached."},
    {10052, u"The connection was dropped because keep-alive found the other side gone."},
    {10053, u"The software on this machine aborted an established connection."},
    {10054, u"The remote host closed the connection by force (connection reset)."},
    {10055, u"There is no buffer space left for the socket operation."},
    {10056, u"The socket is already connected."},
    {10057, u"The socket is not connected."},
    {10058, u"The socket was shut down in that direction."},
    {10060, u"The connection timed out: the other side did not answer in time."},
    {10061, u"The connection was refused: nothing accepts connections at that address and port."},
    {10065, u"No route leads to the host."},
    {10091, u"The network subsystem is not ready."},
    {10092, u"The Windows Sockets version asked for is not supported."},
    {10093, u"Windows Sockets has not been started: WSAStartup was not called."},
};

// A linear search through the table: the first entry with the code wins, and null means the code
// has no text.
const char16_t* findMessage(DWORD code) {
    for (const SystemMessage& message : kMessages)
        if (message.code == code)
            return message.text;
    return nullptr;
}

// The table is English; neutral and default languages select it too.
bool languageAvailable(DWORD languageId) {
    // The low 10 bits are the primary language, and any bit above the low word refuses the id. For
    // instance, 0x0409 has primary 0x09, English, and passes; 0x0407 has 0x07 and fails; 0 and
    // 0x0400 are neutral and pass.
    const DWORD primary = languageId & 0x3FF;
    return (languageId & ~0xFFFFu) == 0 && (primary == LANG_NEUTRAL || primary == LANG_ENGLISH);
}

// The message as the caller's flags lay it out, into target when it is not
// null; the length without the terminator. A maximum width of
// FORMAT_MESSAGE_MAX_WIDTH_MASK turns the message's own line break into a
// space; a message always ends in a line break otherwise. No heap: a C call
// must not throw when memory runs out.
DWORD layOut(const char16_t* text, DWORD widthFlags, LPWSTR target) {
    // A width of FORMAT_MESSAGE_MAX_WIDTH_MASK ends the text with one space; any other width ends
    // it with CR LF.
    const char16_t* ending = widthFlags == FORMAT_MESSAGE_MAX_WIDTH_MASK ? u" " : u"\r\n";
    DWORD length = 0;
    // The text and then the ending, counted in one pass: "The wait timed out." has 19 characters,
    // so 21 with CR LF, or 20 with the space.
    for (const char16_t* part : {text, ending}) {
        for (; *part != 0; ++part, ++length) {
            // With a null target only the count is taken, which lets the caller size the buffer
            // first and then copy in a second call with the same arguments.
            if (target != nullptr)
                target[length] = *part;
        }
    }
    // The terminator goes to target[length], so target needs length + 1 characters.
    if (target != nullptr)
        target[length] = 0;
    return length;
}

} // namespace

extern "C" DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                       LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    (void)lpSource;
    (void)Arguments; // no system text carries an insert
    // Only 0 and the full mask are served below; any other width is refused as not implemented.
    const DWORD width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // lpBuffer is checked in both modes, because with FORMAT_MESSAGE_ALLOCATE_BUFFER it is where
    // the new buffer's address is stored.
    if ((dwFlags & ~kKnownFlags) != 0 || (dwFlags & kSourceFlags) == 0 || lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only the system table is simulated, and only whole lines or one line.
    if ((dwFlags & kSourceFlags) != FORMAT_MESSAGE_FROM_SYSTEM || (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0 ||
        (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK)) {
        // Reached for a module or string source, for a system source mixed with either of them,
        // for an argument array, or for a line width from 1 to 254.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    // Checked before the code, so an unknown code asked for in another language reports the
    // language.
    if (!languageAvailable(dwLanguageId)) {
        SetLastError(kLanguageNotFound);
        return 0;
    }
    const char16_t* text = findMessage(dwMessageId);
    if (text == nullptr) {
        SetLastError(kMessageNotFound);
        return 0;
    }
    // The first pass only measures, for instance 21 for "The wait timed out." with CR LF.
    const DWORD length = layOut(text, width, nullptr);
    LPWSTR target = lpBuffer;
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // lpBuffer is where the address of a LocalAlloc buffer goes; nSize is its least size.
        const DWORD characters = nSize > length + 1 ? nSize : length + 1;
        // With nSize 0 and length 21, this allocates 22 characters, 44 bytes; the caller frees it
        // with LocalFree.
        target = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, characters * sizeof(WCHAR)));
        // When the allocation fails, nothing is stored through lpBuffer and the call sets no error
        // of its own.
        if (target == nullptr)
            return 0;
        *reinterpret_cast<LPWSTR*>(lpBuffer) = target;
    } else if (nSize < length + 1) {
        // nSize counts characters and must include the terminator: for a length of 21, a size of
        // 22 fits and 21 fails.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The second pass writes the characters counted above, then the terminator.
    layOut(text, width, target);
    // The count leaves out the terminator; a success is never 0, because the ending alone adds at
    // least one character.
    return length;
}
