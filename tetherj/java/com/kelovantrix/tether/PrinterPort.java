package com.kelovantrix.tether;

import java.util.Objects;

/**
 * An open printer port. Close it on the thread that opened it (the port's lock belongs to that
 * thread), and use it from one thread at a time.
 */
public final class PrinterPort implements AutoCloseable {
    /** Writes that take no byte, in a row, before {@link #write} gives up. */
    static final int IDLE_WRITES_LIMIT = 20;

    private final String name;
    private long handle;

    PrinterPort(String name, long handle) {
        this.name = name;
        this.handle = handle;
    }

    /** The name the port was opened with. */
    public String name() {
        return name;
    }

    /** Whether {@link #close} has not been called yet. */
    public boolean isOpen() {
        return handle != 0;
    }

    /** Writes all of {@code data}. */
    public void write(byte[] data) throws WirelaneException {
        write(data, 0, data.length);
    }

    /**
     * Writes {@code length} bytes of {@code data} from {@code offset}, in as many calls as the
     * port needs.
     *
     * @throws WirelaneException a write failed, or the port took nothing {@value
     *     #IDLE_WRITES_LIMIT} times in a row; some bytes may have gone out
     */
    public void write(byte[] data, int offset, int length) throws WirelaneException {
        Objects.checkFromIndexSize(offset, length, data.length);
        int[] count = new int[1];
        int sent = 0;
        int idle = 0;
        while (sent < length) {
            count[0] = 0;
            if (Wirelane.nativeWritePort(handle(), data, offset + sent, length - sent, count) != 1) {
                throw new WirelaneException("write to " + name + " failed after " + sent + " of " + length + " bytes");
            }
            sent += count[0];
            idle = count[0] == 0 ? idle + 1 : 0;
            if (idle == IDLE_WRITES_LIMIT) {
                throw new WirelaneException(name + " took no data (" + sent + " of " + length + " bytes sent)");
            }
        }
    }

    /**
     * Reads what the printer sent, up to {@code length} bytes, into {@code buffer} from {@code
     * offset}.
     *
     * @return the number of bytes read, possibly 0
     */
    public int read(byte[] buffer, int offset, int length) throws WirelaneException {
        Objects.checkFromIndexSize(offset, length, buffer.length);
        int[] count = new int[1];
        if (Wirelane.nativeReadPort(handle(), buffer, offset, length, count) != 1) {
            throw new WirelaneException("read from " + name + " failed");
        }
        return count[0];
    }

    /** Reads what the printer sent, up to the buffer's length. */
    public int read(byte[] buffer) throws WirelaneException {
        return read(buffer, 0, buffer.length);
    }

    /** Asks the printer for its status. */
    public PrinterStatus status() throws WirelaneException {
        PrinterStatus status = new PrinterStatus();
        if (Wirelane.nativeGetParsedStatus(handle(), status) != 1) {
            throw new WirelaneException("status of " + name + " failed");
        }
        return status;
    }

    /**
     * Begins a checked block. When the status returned is {@link PrinterStatus#offline()}, the
     * printer is off line or cannot be reached and the block did not start: write nothing.
     *
     * @throws WirelaneException the printer broke the completion protocol or the link failed
     */
    public PrinterStatus beginCheckedBlock() throws WirelaneException {
        PrinterStatus status = new PrinterStatus();
        if (Wirelane.nativeBeginCheckedBlock(handle(), status) != 1) {
            throw new WirelaneException("checked block on " + name + " could not begin");
        }
        return status;
    }

    /**
     * Ends a checked block. A status that is not {@link PrinterStatus#offline()} means the printer
     * confirmed that it processed everything written since the begin; off line means it went off
     * line, the link failed or it did not confirm, and the receipt may be partly printed.
     *
     * @throws WirelaneException the printer broke the completion protocol or the link failed
     */
    public PrinterStatus endCheckedBlock() throws WirelaneException {
        PrinterStatus status = new PrinterStatus();
        if (Wirelane.nativeEndCheckedBlock(handle(), status) != 1) {
            throw new WirelaneException("checked block on " + name + " could not end");
        }
        return status;
    }

    /** Resets the printer where the link can (a network port cannot). */
    public void reset() throws WirelaneException {
        if (Wirelane.nativeResetDevice(handle()) != 1) {
            throw new WirelaneException("reset of " + name + " failed");
        }
    }

    /** Closes the port; a second close does nothing. */
    @Override
    public void close() throws WirelaneException {
        if (handle == 0) {
            return;
        }
        long closing = handle;
        handle = 0;
        if (Wirelane.nativeClosePort(closing) != 1) {
            throw new WirelaneException("close of " + name + " failed");
        }
    }

    private long handle() {
        if (handle == 0) {
            throw new IllegalStateException(name + " is closed");
        }
        return handle;
    }

    @Override
    public String toString() {
        return "PrinterPort[" + name + (isOpen() ? "" : ", closed") + "]";
    }
}
