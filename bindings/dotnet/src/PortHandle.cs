using System;
using System.Runtime.InteropServices;

namespace Wirelane
{
    /// <summary>
    /// An open port of the library: released by ClosePort. The handle is
    /// pointer-sized, as the library's (32 bits in a 32-bit process).
    /// </summary>
    public sealed class PortHandle : SafeHandle
    {
        private PortHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            return NativeMethods.ClosePort(handle) != 0;
        }
    }
}
