package com.kelovantrix.tether;

import java.util.Arrays;

/**
 * The printer's status as one call saw it: its flags, the ETB counter, the presenter state and
 * the bytes of the last status reply read. What a printer can report depends on its link; flags
 * nothing reported are false.
 *
 * <p>The native bridge writes the fields below by name, so they keep their names and types.
 */
public final class PrinterStatus {
    /** The size of the status record's reply buffer. */
    public static final int RAW_CAPACITY = 64;

    boolean coverOpen;
    boolean offline;
    boolean compulsionSwitch;
    boolean overTemp;
    boolean unrecoverableError;
    boolean cutterError;
    boolean mechError;
    boolean headThermistorError;
    boolean receiveBufferOverflow;
    boolean pageModeCmdError;
    boolean blackMarkError;
    boolean presenterPaperJamError;
    boolean headUpError;
    boolean voltageError;
    boolean receiptBlackMarkDetection;
    boolean receiptPaperEmpty;
    boolean receiptPaperNearEmptyInner;
    boolean receiptPaperNearEmptyOuter;
    boolean presenterPaperPresent;
    boolean peelerPaperPresent;
    boolean stackerFull;
    boolean slipTOF;
    boolean slipCOF;
    boolean slipBOF;
    boolean validationPaperPresent;
    boolean slipPaperPresent;
    boolean etbAvailable;
    byte etbCounter;
    byte presenterState;
    int rawLength;
    // Written in place from index 0; never replaced.
    final byte[] raw = new byte[RAW_CAPACITY];

    /** Printer cover open. */
    public boolean coverOpen() {
        return coverOpen;
    }

    /**
     * Printer off line; a checked block also reports it when the printer cannot be reached or does
     * not confirm.
     */
    public boolean offline() {
        return offline;
    }

    /** Compulsion switch input. */
    public boolean compulsionSwitch() {
        return compulsionSwitch;
    }

    /** Print head over temperature. */
    public boolean overTemp() {
        return overTemp;
    }

    /** Unrecoverable error. */
    public boolean unrecoverableError() {
        return unrecoverableError;
    }

    /** Auto-cutter error. */
    public boolean cutterError() {
        return cutterError;
    }

    /** Mechanical error. */
    public boolean mechError() {
        return mechError;
    }

    /** Head thermistor error (reported with the mechanical error). */
    public boolean headThermistorError() {
        return headThermistorError;
    }

    /** Receive buffer overflow. */
    public boolean receiveBufferOverflow() {
        return receiveBufferOverflow;
    }

    /** Page mode command error. */
    public boolean pageModeCmdError() {
        return pageModeCmdError;
    }

    /** Black mark error. */
    public boolean blackMarkError() {
        return blackMarkError;
    }

    /** Presenter paper jam. */
    public boolean presenterPaperJamError() {
        return presenterPaperJamError;
    }

    /** Print head up. */
    public boolean headUpError() {
        return headUpError;
    }

    /** Supply voltage error (reported with head up). */
    public boolean voltageError() {
        return voltageError;
    }

    /** Black mark detected on the receipt paper. */
    public boolean receiptBlackMarkDetection() {
        return receiptBlackMarkDetection;
    }

    /** Receipt paper end. */
    public boolean receiptPaperEmpty() {
        return receiptPaperEmpty;
    }

    /** Receipt paper near end, inner sensor. */
    public boolean receiptPaperNearEmptyInner() {
        return receiptPaperNearEmptyInner;
    }

    /** Receipt paper near end, outer sensor. */
    public boolean receiptPaperNearEmptyOuter() {
        return receiptPaperNearEmptyOuter;
    }

    /** Paper in the presenter. */
    public boolean presenterPaperPresent() {
        return presenterPaperPresent;
    }

    /** Paper in the peeler (reported with the presenter). */
    public boolean peelerPaperPresent() {
        return peelerPaperPresent;
    }

    /** Stacker full (reported with the presenter). */
    public boolean stackerFull() {
        return stackerFull;
    }

    /** Slip sensor flag TOF. */
    public boolean slipTOF() {
        return slipTOF;
    }

    /** Slip sensor flag COF. */
    public boolean slipCOF() {
        return slipCOF;
    }

    /** Slip sensor flag BOF. */
    public boolean slipBOF() {
        return slipBOF;
    }

    /** Validation paper inserted. */
    public boolean validationPaperPresent() {
        return validationPaperPresent;
    }

    /** Slip paper inserted. */
    public boolean slipPaperPresent() {
        return slipPaperPresent;
    }

    /** The status carried the ETB counter and the presenter state. */
    public boolean etbAvailable() {
        return etbAvailable;
    }

    /** ETB bytes (0x17) the printer has processed, 0 to 31, wrapping. */
    public int etbCounter() {
        return etbCounter & 0xFF;
    }

    /** Presenter state, 0 to 7. */
    public int presenterState() {
        return presenterState & 0xFF;
    }

    /** The number of bytes of the last status reply read. */
    public int rawLength() {
        return rawLength;
    }

    /** The bytes of the last status reply read (empty where the link has none). */
    public byte[] raw() {
        return Arrays.copyOf(raw, Math.max(0, Math.min(rawLength, raw.length)));
    }

    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("PrinterStatus[");
        flag(text, "coverOpen", coverOpen);
        flag(text, "offline", offline);
        flag(text, "compulsionSwitch", compulsionSwitch);
        flag(text, "overTemp", overTemp);
        flag(text, "unrecoverableError", unrecoverableError);
        flag(text, "cutterError", cutterError);
        flag(text, "mechError", mechError);
        flag(text, "headThermistorError", headThermistorError);
        flag(text, "receiveBufferOverflow", receiveBufferOverflow);
        flag(text, "pageModeCmdError", pageModeCmdError);
        flag(text, "blackMarkError", blackMarkError);
        flag(text, "presenterPaperJamError", presenterPaperJamError);
        flag(text, "headUpError", headUpError);
        flag(text, "voltageError", voltageError);
        flag(text, "receiptBlackMarkDetection", receiptBlackMarkDetection);
        flag(text, "receiptPaperEmpty", receiptPaperEmpty);
        flag(text, "receiptPaperNearEmptyInner", receiptPaperNearEmptyInner);
        flag(text, "receiptPaperNearEmptyOuter", receiptPaperNearEmptyOuter);
        flag(text, "presenterPaperPresent", presenterPaperPresent);
        flag(text, "peelerPaperPresent", peelerPaperPresent);
        flag(text, "stackerFull", stackerFull);
        flag(text, "slipTOF", slipTOF);
        flag(text, "slipCOF", slipCOF);
        flag(text, "slipBOF", slipBOF);
        flag(text, "validationPaperPresent", validationPaperPresent);
        flag(text, "slipPaperPresent", slipPaperPresent);
        flag(text, "etbAvailable", etbAvailable);
        text.append("etbCounter=").append(etbCounter()).append(", presenterState=").append(presenterState());
        text.append(", raw=");
        for (byte b : raw()) {
            text.append(String.format("%02x", b & 0xFF));
        }
        return text.append(']').toString();
    }

    private static void flag(StringBuilder text, String name, boolean set) {
        if (set) {
            text.append(name).append(", ");
        }
    }
}
