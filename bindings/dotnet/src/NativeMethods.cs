using System;
using System.ComponentModel;
using System.Runtime.InteropServices;

namespace Wirelane
{
    /// <summary>
    /// The library's exports and the system's last error. The library is
    /// "wirelane": Wirelane.dll on Windows, libwirelane.so elsewhere. Winapi is
    /// standard-call on 32-bit Windows and the platform's own convention
    /// elsewhere, as WIRELANE_CALL in wirelane.h.
    /// </summary>
    internal static class NativeMethods
    {
        internal const string Library = "wirelane";
        // The Linux build's Win32 subset keeps the last error (libwinsim.so).
        private const string Winsim = "winsim";
        private const CallingConvention Convention = CallingConvention.Winapi;

        internal static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode, ExactSpelling = true,
                   SetLastError = true)]
        internal static extern PortHandle OpenPortW(string portName, string portSettings, uint timeoutMs);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int ClosePort(IntPtr port);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int ReadPort(PortHandle port, IntPtr buffer, uint bytesWanted, out uint bytesRead);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int WritePort(PortHandle port, IntPtr bytes, uint count, out uint bytesWritten);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int GetParsedStatusEx(PortHandle port, out ParsedStatusV2 status, uint version);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int GetOnlineStatus(PortHandle port, out uint online);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int BeginCheckedBlockEx(PortHandle port, out ParsedStatusV2 status, uint version);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int EndCheckedBlockEx(PortHandle port, out ParsedStatusV2 status, uint version);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true, SetLastError = true)]
        internal static extern int ResetDevice(PortHandle port);

        [DllImport("kernel32", EntryPoint = "SetLastError", ExactSpelling = true)]
        private static extern void SetLastErrorWindows(uint code);

        [DllImport(Winsim, EntryPoint = "SetLastError", ExactSpelling = true)]
        private static extern void SetLastErrorWinsim(uint code);

        [DllImport(Winsim, EntryPoint = "GetLastError", ExactSpelling = true)]
        private static extern uint GetLastErrorWinsim();

        [DllImport(Winsim, EntryPoint = "FormatMessageW", ExactSpelling = true)]
        private static extern uint FormatMessageWinsim(uint flags, IntPtr source, uint messageId, uint languageId,
                                                       [Out] char[] buffer, uint size, IntPtr arguments);

        /// <summary>Clears the last error, so that a failure that sets none reports 0, not an old value.</summary>
        internal static void ClearLastError()
        {
            if (OnWindows)
                SetLastErrorWindows(0);
            else
                SetLastErrorWinsim(0);
        }

        /// <summary>The last error of the library call just made on this thread.</summary>
        internal static int LastError()
        {
            // On Windows the runtime saved it right after the call (SetLastError above);
            // on Linux nothing but winsim sets winsim's, so it is still the call's.
            return OnWindows ? Marshal.GetLastWin32Error() : unchecked((int)GetLastErrorWinsim());
        }

        /// <summary>The system's text for a last-error value, without its line end.</summary>
        internal static string ErrorText(int code)
        {
            if (OnWindows)
                return new Win32Exception(code).Message;
            const uint FromSystem = 0x1000, IgnoreInserts = 0x200;
            var buffer = new char[512];
            uint length = FormatMessageWinsim(FromSystem | IgnoreInserts, IntPtr.Zero, unchecked((uint)code), 0,
                                              buffer, (uint)buffer.Length, IntPtr.Zero);
            if (length == 0 || length > buffer.Length)
                return "unknown error " + code;
            return new string(buffer, 0, (int)length).TrimEnd('\r', '\n', ' ', '.') + ".";
        }
    }
}
