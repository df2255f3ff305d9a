using System.Runtime.InteropServices;

// The records of wirelane.h: version 2 field for field, whose every offset the
// tests compare with what the C compiler makes of the header; versions 0 and 1
// by their sizes.
namespace Wirelane
{
    /// <summary>ParsedStatusV0 of wirelane.h (12 bytes): coverOpen, offline, receiptPaperEmpty.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ParsedStatusV0
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 3)] public uint[] flags;
    }

    /// <summary>
    /// ParsedStatusV1 of wirelane.h (172 bytes): the flags of version 2 less
    /// headThermistorError and voltageError, then the counters and the raw reply
    /// as in version 2. The binding asks for version 2; this one is sized only.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct ParsedStatusV1
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 25)] public uint[] flags;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] counters;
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
