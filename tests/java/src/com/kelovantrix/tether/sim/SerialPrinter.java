package com.kelovantrix.tether.sim;

import java.util.Arrays;
import java.util.List;

/**
 * An emulated printer on a COM device of the simulated machine inside this JVM: the bridge opens
 * it by its device name as a serial port.
 */
public final class SerialPrinter extends AttachedDevice {
    private final String deviceName;

    public SerialPrinter(String deviceName) {
        super(attach(deviceName));
        this.deviceName = deviceName;
    }

    public String deviceName() {
        return deviceName;
    }

    /** Printer resets caused by DTR pulses while the port stayed open. */
    public int resetCount() {
        return resetCount(id());
    }

    /** The printed text lines, once everything queued has been printed (bounded by limitMs). */
    public List<String> printedLines(int limitMs) {
        if (!waitIdle(id(), limitMs)) {
            throw new AssertionError("the printer on " + deviceName + " did not finish within " + limitMs + " ms");
        }
        return Arrays.asList(printedLines(id()));
    }

    @Override
    void detach(long id) {
        detachPrinter(id);
    }

    private static native long attach(String deviceName);

    private static native void detachPrinter(long id);

    private static native int resetCount(long id);

    private static native boolean waitIdle(long id, int limitMs);

    private static native String[] printedLines(long id);
}
