using System.Runtime.InteropServices;

// Field for field the records of wirelane.h; the tests compare every offset
// with what the C compiler makes of the header.
namespace Wirelane
{
    /// <summary>ParsedStatusV0 of wirelane.h (12 bytes).</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ParsedStatusV0
    {
        public uint coverOpen;
        public uint offline;
        public uint receiptPaperEmpty;
    }

    /// <summary>ParsedStatusV1 of wirelane.h (172 bytes).</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ParsedStatusV1
    {
        public uint coverOpen;
        public uint offline;
        public uint compulsionSwitch;
        public uint overTemp;
        public uint unrecoverableError;
        public uint cutterError;
        public uint mechError;
        public uint receiveBufferOverflow;
        public uint pageModeCmdError;
        public uint blackMarkError;
        public uint presenterPaperJamError;
        public uint headUpError;
        public uint receiptBlackMarkDetection;
        public uint receiptPaperEmpty;
        public uint receiptPaperNearEmptyInner;
        public uint receiptPaperNearEmptyOuter;
        public uint presenterPaperPresent;
        public uint peelerPaperPresent;
        public uint stackerFull;
        public uint slipTOF;
        public uint slipCOF;
        public uint slipBOF;
        public uint validationPaperPresent;
        public uint slipPaperPresent;
        public uint etbAvailable;
        public byte etbCounter;
        public byte presenterState;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2)] public byte[] reserved;
        public uint rawLength;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] raw;
    }

    /// <summary>ParsedStatusV2 of wirelane.h (180 bytes).</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ParsedStatusV2
    {
        public uint coverOpen;
        public uint offline;
        public uint compulsionSwitch;
        public uint overTemp;
        public uint unrecoverableError;
        public uint cutterError;
        public uint mechError;
        public uint headThermistorError;
        public uint receiveBufferOverflow;
        public uint pageModeCmdError;
        public uint blackMarkError;
        public uint presenterPaperJamError;
        public uint headUpError;
        public uint voltageError;
        public uint receiptBlackMarkDetection;
        public uint receiptPaperEmpty;
        public uint receiptPaperNearEmptyInner;
        public uint receiptPaperNearEmptyOuter;
        public uint presenterPaperPresent;
        public uint peelerPaperPresent;
        public uint stackerFull;
        public uint slipTOF;
        public uint slipCOF;
        public uint slipBOF;
        public uint validationPaperPresent;
        public uint slipPaperPresent;
        public uint etbAvailable;
        public byte etbCounter;
        public byte presenterState;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2)] public byte[] reserved;
        public uint rawLength;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] raw;
    }
}
