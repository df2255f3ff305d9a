"""The library's exports through ctypes: finding the library, its records and
the system's last error."""

import ctypes
import os
import sys
import threading

#: The environment variable naming the library file.
LIBRARY_VARIABLE = "WIRELANE_LIBRARY"

ON_WINDOWS = sys.platform == "win32"
#: The file the system's search looks for.
LIBRARY_NAME = "Wirelane.dll" if ON_WINDOWS else "libwirelane.so"

ERROR_ALREADY_EXISTS = 183


class ParsedStatusV0(ctypes.Structure):
    """ParsedStatusV0 of wirelane.h."""

    _fields_ = [
        ("coverOpen", ctypes.c_uint32),
        ("offline", ctypes.c_uint32),
        ("receiptPaperEmpty", ctypes.c_uint32),
    ]


class ParsedStatusV2(ctypes.Structure):
    """ParsedStatusV2 of wirelane.h."""

    _fields_ = [
        ("coverOpen", ctypes.c_uint32),
        ("offline", ctypes.c_uint32),
        ("compulsionSwitch", ctypes.c_uint32),
        ("overTemp", ctypes.c_uint32),
        ("unrecoverableError", ctypes.c_uint32),
        ("cutterError", ctypes.c_uint32),
        ("mechError", ctypes.c_uint32),
        ("headThermistorError", ctypes.c_uint32),
        ("receiveBufferOverflow", ctypes.c_uint32),
        ("pageModeCmdError", ctypes.c_uint32),
        ("blackMarkError", ctypes.c_uint32),
        ("presenterPaperJamError", ctypes.c_uint32),
        ("headUpError", ctypes.c_uint32),
        ("voltageError", ctypes.c_uint32),
        ("receiptBlackMarkDetection", ctypes.c_uint32),
        ("receiptPaperEmpty", ctypes.c_uint32),
        ("receiptPaperNearEmptyInner", ctypes.c_uint32),
        ("receiptPaperNearEmptyOuter", ctypes.c_uint32),
        ("presenterPaperPresent", ctypes.c_uint32),
        ("peelerPaperPresent", ctypes.c_uint32),
        ("stackerFull", ctypes.c_uint32),
        ("slipTOF", ctypes.c_uint32),
        ("slipCOF", ctypes.c_uint32),
        ("slipBOF", ctypes.c_uint32),
        ("validationPaperPresent", ctypes.c_uint32),
        ("slipPaperPresent", ctypes.c_uint32),
        ("etbAvailable", ctypes.c_uint32),
        ("etbCounter", ctypes.c_uint8),
        ("presenterState", ctypes.c_uint8),
        ("reserved", ctypes.c_uint8 * 2),
        ("rawLength", ctypes.c_uint32),
        ("raw", ctypes.c_uint8 * 64),
    ]

class ParsedStatusV1(ctypes.Structure):
    """ParsedStatusV1 of wirelane.h: version 2 without the two flags version 2 added."""

    _fields_ = [field for field in ParsedStatusV2._fields_ if field[0] not in ("headThermistorError", "voltageError")]


class Library:
    """The loaded library with its functions declared."""

    def __init__(self, path):
        # WinDLL is standard-call on 32-bit Windows (WIRELANE_CALL); elsewhere
        # the platform's own convention.
        if ON_WINDOWS:
            self.dll = ctypes.WinDLL(path, use_last_error=True)
            self._kernel32 = None
        else:
            self.dll = ctypes.CDLL(path)
        self.path = path
        port = ctypes.c_void_p  # pointer-sized, never widened
        status = ctypes.POINTER(ParsedStatusV2)
        u32 = ctypes.c_uint32
        declarations = {
            "OpenPortW": (port, [ctypes.c_void_p, ctypes.c_void_p, u32]),
            "ClosePort": (ctypes.c_int32, [port]),
            "ReadPort": (ctypes.c_int32, [port, ctypes.c_void_p, u32, ctypes.POINTER(u32)]),
            "WritePort": (ctypes.c_int32, [port, ctypes.c_void_p, u32, ctypes.POINTER(u32)]),
            "GetParsedStatusEx": (ctypes.c_int32, [port, status, u32]),
            "GetOnlineStatus": (ctypes.c_int32, [port, ctypes.POINTER(u32)]),
            "BeginCheckedBlockEx": (ctypes.c_int32, [port, status, u32]),
            "EndCheckedBlockEx": (ctypes.c_int32, [port, status, u32]),
            "ResetDevice": (ctypes.c_int32, [port]),
        }
        for name, (restype, argtypes) in declarations.items():
            function = getattr(self.dll, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)
        if not ON_WINDOWS:
            # winsim, which the library links, keeps the Linux build's last
            # error; a lookup through the library's handle reaches it.
            self._get_last_error = self.dll.GetLastError
            self._get_last_error.restype = u32
            self._get_last_error.argtypes = []
            self._set_last_error = self.dll.SetLastError
            self._set_last_error.restype = None
            self._set_last_error.argtypes = [u32]
            self._format_message = self.dll.FormatMessageW
            self._format_message.restype = u32
            self._format_message.argtypes = [u32, ctypes.c_void_p, u32, u32, ctypes.c_void_p, u32, ctypes.c_void_p]

    def clear_last_error(self):
        """Clears the last error, so that a failure that sets none reports 0."""
        if ON_WINDOWS:
            ctypes.set_last_error(0)
        else:
            self._set_last_error(0)

    def last_error(self):
        """The last error of the library call just made on this thread."""
        if ON_WINDOWS:
            # ctypes saved it right after the call (use_last_error).
            return ctypes.get_last_error()
        return self._get_last_error()

    def error_text(self, code):
        """The system's text for a last-error value, without its line end."""
        if ON_WINDOWS:
            text = ctypes.FormatError(code)
        else:
            from_system, ignore_inserts = 0x1000, 0x200
            buffer = ctypes.create_string_buffer(2 * 512)
            length = self._format_message(from_system | ignore_inserts, None, code, 0, buffer, 512, None)
            if length == 0 or length > 512:
                return "unknown error %d" % code
            text = buffer.raw[: 2 * length].decode("utf-16-le")
        return text.rstrip("\r\n .") + "."


_lock = threading.Lock()
_library = None


def load_library(path=None):
    """Loads the library, once: from path if given, else from the file named by
    $WIRELANE_LIBRARY, else by the system's search for Wirelane.dll or
    libwirelane.so. A later call with another path is refused."""
    global _library
    with _lock:
        if path is None and _library is not None:
            return _library
        chosen = path or os.environ.get(LIBRARY_VARIABLE) or LIBRARY_NAME
        if _library is not None:
            if os.path.abspath(chosen) != os.path.abspath(_library.path):
                raise RuntimeError("the library is already loaded from %s" % _library.path)
            return _library
        _library = Library(chosen)
        return _library
