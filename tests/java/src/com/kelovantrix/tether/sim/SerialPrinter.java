package com.kelovantrix.tether.sim;

import java.util.Arrays;
import java.util.List;

/**
 * An emulated printer on a COM device of the simulated machine inside this JVM: the bridge opens
 * it by its device name as a serial port.
 */
public final class SerialPrinter implements AutoCloseable {
    static {
        SimLibrary.load();
    }

    private final String deviceName;
    private long id;

    public SerialPrinter(String deviceName) {
        this.deviceName = deviceName;
        this.id = attach(deviceName);
    }

    public String deviceName() {
        return deviceName;
    }

    /** Printer resets caused by DTR pulses while the port stayed open. */
    public int resetCount() {
        return resetCount(id);
    }

    /** The printed text lines, once everything queued has been printed (bounded by limitMs). */
    public List<String> printedLines(int limitMs) {
        if (!waitIdle(id, limitMs)) {
            throw new AssertionError("the printer on " + deviceName + " did not finish within " + limitMs + " ms");
        }
        return Arrays.asList(printedLines(id));
    }

    @Override
    public void close() {
        if (id != 0) {
            detach(id);
            id = 0;
        }
    }

    private static native long attach(String deviceName);

    private static native void detach(long id);

    private static native int resetCount(long id);

    private static native boolean waitIdle(long id, int limitMs);

    private static native String[] printedLines(long id);
}
