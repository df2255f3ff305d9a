package com.kelovantrix.tether.sim;

/**
 * The calling thread's last-error value of the simulated system, as the library leaves it. A JVM
 * runs each Java thread's native calls on one system thread, so a value set here is the one the
 * bridge's next call on this thread starts with.
 */
public final class LastError {
    static {
        SimLibrary.load();
    }

    private LastError() {}

    public static native int get();

    public static native void set(int value);
}
