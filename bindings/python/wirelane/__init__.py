"""Receipt and slip printers through the Wirelane port library.

    import wirelane
    with wirelane.PrinterPort.open("TCP:192.168.1.50", "9100", 3000) as port:
        port.write(b"\x1b@Hello\n")
        status = port.status()

The library is found as load_library() says: a path given to it, the file
named by $WIRELANE_LIBRARY, then the system's search.
"""

import ctypes
import dataclasses
import re
import threading

from . import _native
from ._native import LIBRARY_VARIABLE, load_library

__all__ = [
    "LIBRARY_VARIABLE",
    "PortInUseError",
    "PrinterPort",
    "PrinterStatus",
    "WirelaneError",
    "WirelaneUsageError",
    "load_library",
    "open",
]

#: The longest port name or settings string taken, in characters.
LONGEST_TEXT = 100
# A write gives up after this many calls in a row that took nothing.
_IDLE_WRITES_ALLOWED = 20
_STATUS_VERSION = 2


class WirelaneError(Exception):
    """A library call failed. last_error is the system's last error right after
    it (0 when the call set none), error_text the system's text for it."""

    def __init__(self, message, last_error=0, error_text=""):
        if last_error:
            message = "%s: %s (last error %d)" % (message, error_text, last_error)
        super().__init__(message)
        self.last_error = last_error
        self.error_text = error_text


class PortInUseError(WirelaneError):
    """The open found the port held by another program or thread (last error
    183, ERROR_ALREADY_EXISTS) for the whole of its time-out."""


class WirelaneUsageError(WirelaneError, ValueError):
    """The caller's arguments were refused before any call into the library: a
    missing or over-long name, a closed port, a slice outside its buffer."""


def snake_case(c_name):
    """The Python name of a field of the C record: coverOpen -> cover_open, slipTOF -> slip_tof."""
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", c_name).lower()


def _status_fields():
    fields = []
    for c_name, c_type in _native.ParsedStatusV2._fields_:
        if c_name in ("reserved", "raw"):
            kind = bytes
        elif c_name in ("etbCounter", "presenterState", "rawLength"):
            kind = int
        else:
            kind = bool
        fields.append((snake_case(c_name), kind))
    return fields


#: The printer's status: every field of the library's version-2 record
#: (ParsedStatusV2 in wirelane.h), named as the header names them in snake
#: case. Flags are bools, etb_counter (0-31), presenter_state (0-7) and
#: raw_length ints, raw the raw_length bytes of the last status reply.
PrinterStatus = dataclasses.make_dataclass("PrinterStatus", _status_fields(), frozen=True,
                                           namespace={"__module__": __name__})


def _status_from_record(record):
    values = {}
    for c_name, _ in _native.ParsedStatusV2._fields_:
        value = getattr(record, c_name)
        if c_name == "reserved":
            value = bytes(value)
        elif c_name == "raw":
            value = bytes(value[: min(record.rawLength, len(value))])
        elif c_name == "rawLength":
            value = min(value, len(record.raw))
        elif c_name not in ("etbCounter", "presenterState"):
            value = value != 0
        values[snake_case(c_name)] = value
    return PrinterStatus(**values)


def _check_text(what, text):
    if not isinstance(text, str):
        raise WirelaneUsageError("the %s must be a str, not %s" % (what, type(text).__name__))
    if len(text) > LONGEST_TEXT:
        raise WirelaneUsageError("the %s is %d characters long; at most %d are taken" % (what, len(text), LONGEST_TEXT))
    if "\0" in text:
        raise WirelaneUsageError("the %s holds a NUL character" % what)
    try:
        encoded = text.encode("utf-16-le") + b"\0\0"
    except UnicodeEncodeError as error:
        raise WirelaneUsageError("the %s is not valid text: %s" % (what, error)) from None
    return ctypes.create_string_buffer(encoded, len(encoded))


def _slice(what, buffer, offset, length, writable):
    try:
        view = memoryview(buffer)
    except TypeError:
        raise WirelaneUsageError("the buffer to %s must be bytes-like, not %s" % (what, type(buffer).__name__)) from None
    if writable and view.readonly:
        raise WirelaneUsageError("the buffer to %s is read-only" % what)
    view = view.cast("B")
    if length is None:
        length = len(view) - offset if isinstance(offset, int) else 0
    if not isinstance(offset, int) or not isinstance(length, int) or offset < 0 or length < 0 or \
            offset > len(view) or length > len(view) - offset:
        raise WirelaneUsageError("offset %r and length %r do not lie inside a buffer of %d bytes" %
                                 (offset, length, len(view)))
    return view, offset, length


class PrinterPort:
    """An open printer port; a context manager that closes it. Open and close
    it on the same thread: the port's lock belongs to the thread that opened
    it. Use it from one thread at a time."""

    def __init__(self, library, handle, name):
        self._library = library
        self._handle = handle
        self._thread = threading.get_ident()
        self.name = name

    @classmethod
    def open(cls, name, settings="", timeout_ms=3000):
        """Opens a port by name ("TCP:192.168.1.50", "COM1", "USBPRN:Receipt", ...)
        with the transport's settings string and the time-out of the open and
        every later wait, in milliseconds.

        Raises PortInUseError when another program or thread holds the port,
        WirelaneError when the open fails, WirelaneUsageError for a name or
        settings string that is not a str, is over 100 characters or holds
        NUL, and for a time-out that is not an int from 0 to 2**32-1."""
        name_text = _check_text("port name", name)
        settings_text = _check_text("settings", settings)
        if not isinstance(timeout_ms, int) or isinstance(timeout_ms, bool) or not 0 <= timeout_ms <= 0xFFFFFFFF:
            raise WirelaneUsageError("the time-out must be an int from 0 to %d ms, not %r" % (0xFFFFFFFF, timeout_ms))
        library = load_library()
        library.clear_last_error()
        handle = library.OpenPortW(name_text, settings_text, timeout_ms)
        if not handle:
            error = library.last_error()
            if error == _native.ERROR_ALREADY_EXISTS:
                raise PortInUseError("port %s is in use" % name, error, library.error_text(error))
            raise WirelaneError("cannot open port %s" % name, error, library.error_text(error) if error else "")
        return cls(library, handle, name)

    @property
    def closed(self):
        return self._handle is None

    def _open_handle(self):
        if self._handle is None:
            raise WirelaneUsageError("port %s is closed" % self.name)
        return self._handle

    def _failure(self, message):
        error = self._library.last_error()
        return WirelaneError(message, error, self._library.error_text(error) if error else "")

    def write(self, data, offset=0, length=None):
        """Writes data (bytes-like; length bytes from offset), in as many calls
        as the port needs. Raises WirelaneError when a write fails or the port
        took nothing 20 times in a row."""
        view, offset, length = _slice("write", data, offset, length, writable=False)
        handle = self._open_handle()
        chunk = (ctypes.c_char * length).from_buffer_copy(view[offset:offset + length])
        start = ctypes.addressof(chunk)
        sent = idle = 0
        written = ctypes.c_uint32()
        while sent < length:
            self._library.clear_last_error()
            if not self._library.WritePort(handle, start + sent, length - sent, ctypes.byref(written)):
                raise self._failure("write to %s failed after %d of %d bytes" % (self.name, sent, length))
            sent += min(written.value, length - sent)
            idle = idle + 1 if written.value == 0 else 0
            if idle == _IDLE_WRITES_ALLOWED:
                raise WirelaneError("port %s took nothing %d times in a row after %d of %d bytes" %
                                    (self.name, _IDLE_WRITES_ALLOWED, sent, length))

    def readinto(self, buffer, offset=0, length=None):
        """Reads into a writable buffer (length bytes from offset); the number
        of bytes read (a serial port may give 0 after its time-out)."""
        view, offset, length = _slice("read into", buffer, offset, length, writable=True)
        handle = self._open_handle()
        chunk = (ctypes.c_char * max(length, 1))()
        read = ctypes.c_uint32()
        self._library.clear_last_error()
        if not self._library.ReadPort(handle, chunk, length, ctypes.byref(read)):
            raise self._failure("read from %s failed" % self.name)
        count = min(read.value, length)
        view[offset:offset + count] = chunk.raw[:count]
        return count

    def read(self, size):
        """Reads up to size bytes; the bytes read. Raises WirelaneError when the
        read fails (a network port also when nothing came within the time-out)."""
        if not isinstance(size, int) or size < 0:
            raise WirelaneUsageError("the size to read must be an int of 0 or more, not %r" % (size,))
        buffer = bytearray(size)
        return bytes(buffer[: self.readinto(buffer)])

    def _status_call(self, function, what):
        handle = self._open_handle()
        record = _native.ParsedStatusV2()
        self._library.clear_last_error()
        if not function(handle, ctypes.byref(record), _STATUS_VERSION):
            raise self._failure("%s on %s failed" % (what, self.name))
        return _status_from_record(record)

    def status(self):
        """Asks the printer for its status: a PrinterStatus."""
        return self._status_call(self._library.GetParsedStatusEx, "status")

    def is_online(self):
        """Whether the printer is on line."""
        handle = self._open_handle()
        online = ctypes.c_uint32()
        self._library.clear_last_error()
        if not self._library.GetOnlineStatus(handle, ctypes.byref(online)):
            raise self._failure("on-line status of %s failed" % self.name)
        return online.value != 0

    def begin_checked_block(self):
        """Begins a checked block. A status that is offline means the printer is
        off line or cannot be reached: the block did not start, write nothing."""
        return self._status_call(self._library.BeginCheckedBlockEx, "begin of a checked block")

    def end_checked_block(self):
        """Ends a checked block. A status that is not offline means the printer
        confirmed it processed everything written since the begin; offline
        means it did not: the job may be partly printed."""
        return self._status_call(self._library.EndCheckedBlockEx, "end of a checked block")

    def reset(self):
        """Resets the printer where the link can (a serial port drops DTR); a network port cannot."""
        handle = self._open_handle()
        self._library.clear_last_error()
        if not self._library.ResetDevice(handle):
            raise self._failure("reset of %s failed" % self.name)

    # The library's job layer, once it has one, comes in here: its calls as
    # methods of the open port, its records beside ParsedStatusV2 in _native.

    def close(self):
        """Closes the port; a second call does nothing."""
        if self._handle is None:
            return
        handle, self._handle = self._handle, None
        self._library.clear_last_error()
        if not self._library.ClosePort(handle):
            raise self._failure("close of %s failed" % self.name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        # A port dropped unclosed: closed here when that is its opening thread,
        # which holds its lock; elsewhere the close could not give the lock back.
        try:
            if getattr(self, "_handle", None) is not None and threading.get_ident() == self._thread:
                self.close()
        except Exception:  # noqa: BLE001 - nothing can be reported from a finalizer (or at exit)
            pass

    def __repr__(self):
        return "<PrinterPort %s%s>" % (self.name, " closed" if self.closed else "")


def open(name, settings="", timeout_ms=3000):  # noqa: A001 - the package's own open
    """PrinterPort.open(name, settings, timeout_ms)."""
    return PrinterPort.open(name, settings, timeout_ms)
