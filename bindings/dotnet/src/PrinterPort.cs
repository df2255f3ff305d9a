using System;
using System.Runtime.InteropServices;

namespace Wirelane
{
    /// <summary>
    /// An open printer port. Open and dispose it on the same thread: the port's
    /// lock belongs to the thread that opened it. Use it from one thread at a time.
    /// </summary>
    public sealed class PrinterPort : IDisposable
    {
        /// <summary>The longest port name or settings string taken, in characters.</summary>
        public const int LongestText = 100;

        // A write gives up after this many calls in a row that took nothing.
        private const int IdleWritesAllowed = 20;
        private const uint StatusVersion = 2;

        private readonly PortHandle handle;

        private PrinterPort(PortHandle handle, string name)
        {
            this.handle = handle;
            Name = name;
        }

        /// <summary>The name the port was opened by.</summary>
        public string Name { get; private set; }

        /// <summary>The library's handle; closed by Dispose.</summary>
        public PortHandle Handle
        {
            get { return handle; }
        }

        /// <summary>Whether Dispose has closed the port.</summary>
        public bool IsClosed
        {
            get { return handle.IsClosed; }
        }

        /// <summary>
        /// Opens a port by name ("TCP:192.168.1.50", "COM1", "USBPRN:Receipt", ...) with
        /// the transport's settings string (may be empty) and the time-out of the open
        /// and every later wait, in milliseconds.
        /// </summary>
        /// <exception cref="PortInUseException">another program or thread holds the port</exception>
        /// <exception cref="WirelaneException">the open failed</exception>
        /// <exception cref="WirelaneUsageException">a null, over-long or NUL-holding name or
        /// settings string, or a negative time-out</exception>
        public static PrinterPort Open(string name, string settings, int timeoutMs)
        {
            CheckText("port name", name);
            CheckText("settings", settings);
            if (timeoutMs < 0)
                throw new WirelaneUsageException("the time-out must not be negative (" + timeoutMs + " ms)");
            NativeMethods.ClearLastError();
            PortHandle handle = NativeMethods.OpenPortW(name, settings, (uint)timeoutMs);
            if (handle.IsInvalid)
            {
                int error = NativeMethods.LastError();
                handle.SetHandleAsInvalid();
                const int ErrorAlreadyExists = 183;
                if (error == ErrorAlreadyExists)
                    throw new PortInUseException("port " + name + " is in use", error, NativeMethods.ErrorText(error));
                throw new WirelaneException("cannot open port " + name, error, NativeMethods.ErrorText(error));
            }
            return new PrinterPort(handle, name);
        }

        private static void CheckText(string what, string text)
        {
            if (text == null)
                throw new WirelaneUsageException("the " + what + " is null");
            if (text.Length > LongestText)
                throw new WirelaneUsageException("the " + what + " is " + text.Length + " characters long; at most " +
                                                 LongestText + " are taken");
            if (text.IndexOf('\0') >= 0)
                throw new WirelaneUsageException("the " + what + " holds a NUL character");
        }

        /// <summary>Writes all of data, in as many calls as the port needs.</summary>
        public void Write(byte[] data)
        {
            if (data == null)
                throw new WirelaneUsageException("the data to write is null");
            Write(data, 0, data.Length);
        }

        /// <summary>Writes count bytes of data from offset, in as many calls as the port needs.</summary>
        /// <exception cref="WirelaneException">a write failed, or the port took nothing 20 times in a row</exception>
        public void Write(byte[] data, int offset, int count)
        {
            CheckSlice("write", data, offset, count);
            CheckOpen();
            GCHandle pinned = GCHandle.Alloc(data, GCHandleType.Pinned);
            try
            {
                IntPtr start = pinned.AddrOfPinnedObject();
                int sent = 0, idle = 0;
                while (sent < count)
                {
                    uint written;
                    NativeMethods.ClearLastError();
                    int ok = NativeMethods.WritePort(handle, start + offset + sent, (uint)(count - sent), out written);
                    if (ok == 0)
                        throw Failure("write to " + Name + " failed after " + sent + " of " + count + " bytes");
                    // More than asked would be a fault of the library's; never counted past the slice.
                    sent += (int)Math.Min(written, (uint)(count - sent));
                    idle = written == 0 ? idle + 1 : 0;
                    if (idle == IdleWritesAllowed)
                        throw new WirelaneException("port " + Name + " took nothing " + IdleWritesAllowed +
                                                    " times in a row after " + sent + " of " + count + " bytes", 0, "");
                }
            }
            finally
            {
                pinned.Free();
            }
        }

        /// <summary>Reads into buffer; the number of bytes read (a serial port may give 0 after its time-out).</summary>
        public int Read(byte[] buffer)
        {
            if (buffer == null)
                throw new WirelaneUsageException("the buffer to read into is null");
            return Read(buffer, 0, buffer.Length);
        }

        /// <summary>Reads up to count bytes into buffer from offset; the number read.</summary>
        /// <exception cref="WirelaneException">the read failed (a network port also when nothing came within the time-out)</exception>
        public int Read(byte[] buffer, int offset, int count)
        {
            CheckSlice("read", buffer, offset, count);
            CheckOpen();
            GCHandle pinned = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try
            {
                uint read;
                NativeMethods.ClearLastError();
                if (NativeMethods.ReadPort(handle, pinned.AddrOfPinnedObject() + offset, (uint)count, out read) == 0)
                    throw Failure("read from " + Name + " failed");
                return (int)Math.Min(read, (uint)count);
            }
            finally
            {
                pinned.Free();
            }
        }

        /// <summary>Asks the printer for its status.</summary>
        public PrinterStatus GetStatus()
        {
            return StatusCall(NativeMethods.GetParsedStatusEx, "status of ");
        }

        /// <summary>Whether the printer is on line.</summary>
        public bool IsOnline()
        {
            CheckOpen();
            uint online;
            NativeMethods.ClearLastError();
            if (NativeMethods.GetOnlineStatus(handle, out online) == 0)
                throw Failure("on-line status of " + Name + " failed");
            return online != 0;
        }

        /// <summary>
        /// Begins a checked block. A status that is Offline means the printer is off line
        /// or cannot be reached: the block did not start, so write nothing.
        /// </summary>
        public PrinterStatus BeginCheckedBlock()
        {
            return StatusCall(NativeMethods.BeginCheckedBlockEx, "begin of a checked block on ");
        }

        /// <summary>
        /// Ends a checked block. A status that is not Offline means the printer confirmed
        /// it processed everything written since the begin; Offline means it went off
        /// line, the link failed or it did not confirm: the job may be partly printed.
        /// </summary>
        public PrinterStatus EndCheckedBlock()
        {
            return StatusCall(NativeMethods.EndCheckedBlockEx, "end of a checked block on ");
        }

        private delegate int StatusFunction(PortHandle port, out ParsedStatusV2 status, uint version);

        private PrinterStatus StatusCall(StatusFunction function, string what)
        {
            CheckOpen();
            ParsedStatusV2 record;
            NativeMethods.ClearLastError();
            if (function(handle, out record, StatusVersion) == 0)
                throw Failure(what + Name + " failed");
            return new PrinterStatus(record);
        }

        /// <summary>Resets the printer where the link can (a serial port drops DTR); a network port cannot.</summary>
        public void Reset()
        {
            CheckOpen();
            NativeMethods.ClearLastError();
            if (NativeMethods.ResetDevice(handle) == 0)
                throw Failure("reset of " + Name + " failed");
        }

        // The library's job layer, once it has one, comes in here: its calls as
        // methods of the open port, its records beside ParsedStatusV2.

        /// <summary>Closes the port; a second call does nothing.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        private void CheckOpen()
        {
            if (handle.IsClosed)
                throw new WirelaneUsageException("port " + Name + " is closed");
        }

        private static void CheckSlice(string what, byte[] buffer, int offset, int count)
        {
            if (buffer == null)
                throw new WirelaneUsageException("the buffer to " + what + " is null");
            if (offset < 0 || count < 0 || offset > buffer.Length || count > buffer.Length - offset)
                throw new WirelaneUsageException("offset " + offset + " and count " + count + " do not lie inside a buffer of " +
                                                 buffer.Length + " bytes");
        }

        private static WirelaneException Failure(string message)
        {
            int error = NativeMethods.LastError();
            return new WirelaneException(message, error, error == 0 ? "" : NativeMethods.ErrorText(error));
        }
    }
}
