using System;
using System.Collections.Generic;

namespace Wirelane
{
    /// <summary>
    /// The printer's status: every field of the library's version-2 record
    /// (ParsedStatusV2 in wirelane.h), named as the header names them. Flags
    /// are true where the record has 1.
    /// </summary>
    public sealed class PrinterStatus
    {
        internal PrinterStatus(ParsedStatusV2 record)
        {
            CoverOpen = record.coverOpen != 0;
            Offline = record.offline != 0;
            CompulsionSwitch = record.compulsionSwitch != 0;
            OverTemp = record.overTemp != 0;
            UnrecoverableError = record.unrecoverableError != 0;
            CutterError = record.cutterError != 0;
            MechError = record.mechError != 0;
            HeadThermistorError = record.headThermistorError != 0;
            ReceiveBufferOverflow = record.receiveBufferOverflow != 0;
            PageModeCmdError = record.pageModeCmdError != 0;
            BlackMarkError = record.blackMarkError != 0;
            PresenterPaperJamError = record.presenterPaperJamError != 0;
            HeadUpError = record.headUpError != 0;
            VoltageError = record.voltageError != 0;
            ReceiptBlackMarkDetection = record.receiptBlackMarkDetection != 0;
            ReceiptPaperEmpty = record.receiptPaperEmpty != 0;
            ReceiptPaperNearEmptyInner = record.receiptPaperNearEmptyInner != 0;
            ReceiptPaperNearEmptyOuter = record.receiptPaperNearEmptyOuter != 0;
            PresenterPaperPresent = record.presenterPaperPresent != 0;
            PeelerPaperPresent = record.peelerPaperPresent != 0;
            StackerFull = record.stackerFull != 0;
            SlipTOF = record.slipTOF != 0;
            SlipCOF = record.slipCOF != 0;
            SlipBOF = record.slipBOF != 0;
            ValidationPaperPresent = record.validationPaperPresent != 0;
            SlipPaperPresent = record.slipPaperPresent != 0;
            EtbAvailable = record.etbAvailable != 0;
            EtbCounter = record.etbCounter;
            PresenterState = record.presenterState;
            Reserved = (byte[])record.reserved.Clone();
            RawLength = (int)Math.Min(record.rawLength, (uint)record.raw.Length);
            Raw = new byte[RawLength];
            Array.Copy(record.raw, Raw, RawLength);
        }

        public bool CoverOpen { get; private set; }

        public bool Offline { get; private set; }

        public bool CompulsionSwitch { get; private set; }

        public bool OverTemp { get; private set; }

        public bool UnrecoverableError { get; private set; }

        public bool CutterError { get; private set; }

        public bool MechError { get; private set; }

        public bool HeadThermistorError { get; private set; }

        public bool ReceiveBufferOverflow { get; private set; }

        public bool PageModeCmdError { get; private set; }

        public bool BlackMarkError { get; private set; }

        public bool PresenterPaperJamError { get; private set; }

        public bool HeadUpError { get; private set; }

        public bool VoltageError { get; private set; }

        public bool ReceiptBlackMarkDetection { get; private set; }

        public bool ReceiptPaperEmpty { get; private set; }

        public bool ReceiptPaperNearEmptyInner { get; private set; }

        public bool ReceiptPaperNearEmptyOuter { get; private set; }

        public bool PresenterPaperPresent { get; private set; }

        public bool PeelerPaperPresent { get; private set; }

        public bool StackerFull { get; private set; }

        public bool SlipTOF { get; private set; }

        public bool SlipCOF { get; private set; }

        public bool SlipBOF { get; private set; }

        public bool ValidationPaperPresent { get; private set; }

        public bool SlipPaperPresent { get; private set; }

        public bool EtbAvailable { get; private set; }

        /// <summary>ETB bytes the printer processed, 0-31.</summary>
        public int EtbCounter { get; private set; }

        /// <summary>The presenter's state, 0-7.</summary>
        public int PresenterState { get; private set; }

        /// <summary>The record's reserved bytes, as the library left them.</summary>
        public byte[] Reserved { get; private set; }

        /// <summary>Valid bytes of the last status reply (at most 64).</summary>
        public int RawLength { get; private set; }

        /// <summary>The last status reply read: RawLength bytes.</summary>
        public byte[] Raw { get; private set; }

        /// <summary>The flags that are set, by name, then the counters.</summary>
        public override string ToString()
        {
            var set = new List<string>();
            if (CoverOpen) set.Add("coverOpen");
            if (Offline) set.Add("offline");
            if (CompulsionSwitch) set.Add("compulsionSwitch");
            if (OverTemp) set.Add("overTemp");
            if (UnrecoverableError) set.Add("unrecoverableError");
            if (CutterError) set.Add("cutterError");
            if (MechError) set.Add("mechError");
            if (HeadThermistorError) set.Add("headThermistorError");
            if (ReceiveBufferOverflow) set.Add("receiveBufferOverflow");
            if (PageModeCmdError) set.Add("pageModeCmdError");
            if (BlackMarkError) set.Add("blackMarkError");
            if (PresenterPaperJamError) set.Add("presenterPaperJamError");
            if (HeadUpError) set.Add("headUpError");
            if (VoltageError) set.Add("voltageError");
            if (ReceiptBlackMarkDetection) set.Add("receiptBlackMarkDetection");
            if (ReceiptPaperEmpty) set.Add("receiptPaperEmpty");
            if (ReceiptPaperNearEmptyInner) set.Add("receiptPaperNearEmptyInner");
            if (ReceiptPaperNearEmptyOuter) set.Add("receiptPaperNearEmptyOuter");
            if (PresenterPaperPresent) set.Add("presenterPaperPresent");
            if (PeelerPaperPresent) set.Add("peelerPaperPresent");
            if (StackerFull) set.Add("stackerFull");
            if (SlipTOF) set.Add("slipTOF");
            if (SlipCOF) set.Add("slipCOF");
            if (SlipBOF) set.Add("slipBOF");
            if (ValidationPaperPresent) set.Add("validationPaperPresent");
            if (SlipPaperPresent) set.Add("slipPaperPresent");
            if (EtbAvailable) set.Add("etbAvailable");
            return "PrinterStatus[" + (set.Count == 0 ? "no flags" : string.Join(" ", set.ToArray())) +
                   " etbCounter=" + EtbCounter + " presenterState=" + PresenterState + "]";
        }
    }
}
