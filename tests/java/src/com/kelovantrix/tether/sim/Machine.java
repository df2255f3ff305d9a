package com.kelovantrix.tether.sim;

/** The simulated machine's registry and named objects, as another program would leave them. */
public final class Machine {
    static {
        SimLibrary.load();
    }

    /** The registry key of the port libraries, under HKEY_LOCAL_MACHINE. */
    public static final String PORT_LIBRARIES_KEY = "SOFTWARE\\KeloVantrix\\Wirelane";

    private Machine() {}

    /** Sets a REG_SZ value under HKEY_LOCAL_MACHINE, making the key as needed. */
    public static native void setLocalMachineString(String keyPath, String name, String value);

    /** A named mutex this process holds open without owning it; 0 when it could not be made. */
    public static native long createMutex(String name);

    public static native void closeHandle(long handle);
}
