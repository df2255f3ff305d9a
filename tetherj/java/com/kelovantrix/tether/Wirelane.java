package com.kelovantrix.tether;

import java.util.Objects;

/**
 * Receipt printers through the Wirelane port library.
 *
 * <p>{@link #open} gives a {@link PrinterPort}: write the printer's own command bytes to it, read
 * its replies, ask for its {@link PrinterStatus}, and bracket a receipt in a checked block that
 * tells whether the printer really printed it.
 *
 * <pre>{@code
 * try (PrinterPort port = Wirelane.open("TCP:192.168.1.50", "9100", 3000)) {
 *     port.write(receipt);
 * }
 * }</pre>
 *
 * <p>The native methods below are the bridge itself, one per function of the library, with its
 * results: 1 for success and 0 for failure, a port handle as a long. Most programs use {@link
 * #open} and {@link PrinterPort} instead.
 *
 * <p>The class loads its native library when it is first used: the file named by the system
 * property {@value #LIBRARY_PROPERTY} if that is set, else {@code TetherJ.dll} (Windows, beside
 * {@code Wirelane.dll}) or {@code libtetherj.so} (Linux) from {@code java.library.path}.
 */
public final class Wirelane {
    /** System property: the full path of the native library to load. */
    public static final String LIBRARY_PROPERTY = "com.kelovantrix.tether.library";

    /** Port names and settings strings longer than this are refused. */
    public static final int LONGEST_NAME = 100;

    /** {@link #nativeOpenPort}'s result when another process holds the port. */
    public static final long PORT_BUSY = -1;

    /** The last error of an open whose port another program holds. */
    public static final int ERROR_ALREADY_EXISTS = 183;

    static {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path != null) {
            System.load(path);
        } else {
            boolean windows = System.getProperty("os.name", "").startsWith("Windows");
            System.loadLibrary(windows ? "TetherJ" : "tetherj");
        }
    }

    private Wirelane() {}

    /**
     * Opens a port.
     *
     * @param portName the port, such as {@code "COM3"} or {@code "TCP:192.168.1.50"}
     * @param settings the transport's settings string, may be empty
     * @param timeoutMs how long to wait for the port, and the time-out of every later call
     * @throws PortBusyException another program holds the port
     * @throws WirelaneException the port could not be opened; it carries the last error and a hint
     * @throws IllegalArgumentException a name or settings string longer than {@value
     *     #LONGEST_NAME} characters, or a negative time-out
     */
    public static PrinterPort open(String portName, String settings, int timeoutMs) throws WirelaneException {
        Objects.requireNonNull(portName, "portName");
        Objects.requireNonNull(settings, "settings");
        if (portName.length() > LONGEST_NAME || settings.length() > LONGEST_NAME) {
            throw new IllegalArgumentException("port names and settings have at most " + LONGEST_NAME + " characters");
        }
        if (timeoutMs < 0) {
            throw new IllegalArgumentException("negative time-out: " + timeoutMs);
        }
        int[] lastError = new int[1];
        long handle = nativeOpenPortWithError(portName, settings, timeoutMs, lastError);
        if (handle == PORT_BUSY) {
            throw new PortBusyException(portName, nativeOpenHint(portName, settings, timeoutMs, lastError[0]));
        }
        if (handle == 0) {
            throw new WirelaneException("could not open " + portName, lastError[0],
                    nativeOpenHint(portName, settings, timeoutMs, lastError[0]));
        }
        return new PrinterPort(portName, handle);
    }

    /**
     * Opens a port: the handle, 0 on failure, or {@link #PORT_BUSY} when another process holds
     * it. Names and settings longer than {@value #LONGEST_NAME} characters give 0.
     */
    public static native long nativeOpenPort(String portName, String portSettings, int timeoutMs);

    // As nativeOpenPort; the open's last error goes to lastError[0].
    static native long nativeOpenPortWithError(String portName, String portSettings, int timeoutMs, int[] lastError);

    // The wirelane command's hint for a failed open: empty when it has none.
    static native String nativeOpenHint(String portName, String portSettings, int timeoutMs, int lastError);

    /** Closes a port: 1, or 0 for a handle that is not open. */
    public static native int nativeClosePort(long handle);

    /**
     * Reads up to {@code size} bytes into {@code buffer} from {@code offset}; the count read goes
     * into {@code count[0]}. 0 on failure, and without reading when the range does not fit the
     * buffer or {@code count} is empty.
     */
    public static native int nativeReadPort(long handle, byte[] buffer, int offset, int size, int[] count);

    /**
     * Writes up to {@code size} bytes of {@code buffer} from {@code offset}; the count written
     * goes into {@code count[0]} and may be less than {@code size}. 0 on failure, and without
     * writing when the range does not fit the buffer or {@code count} is empty.
     */
    public static native int nativeWritePort(long handle, byte[] buffer, int offset, int size, int[] count);

    /** Asks the printer for its status: 1 and {@code status} filled, or 0 and it unchanged. */
    public static native int nativeGetParsedStatus(long handle, PrinterStatus status);

    /** Begins a checked block: 1 and {@code status} filled, or 0 and it unchanged. */
    public static native int nativeBeginCheckedBlock(long handle, PrinterStatus status);

    /** Ends a checked block: 1 and {@code status} filled, or 0 and it unchanged. */
    public static native int nativeEndCheckedBlock(long handle, PrinterStatus status);

    /** Resets the printer where the link can: 1 or 0. */
    public static native int nativeResetDevice(long handle);
}
