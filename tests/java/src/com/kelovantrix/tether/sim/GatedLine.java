package com.kelovantrix.tether.sim;

/**
 * A COM device of the simulated machine whose far end holds the host's first write inside the
 * call that made it, until {@link #open} lets it go: what another thread does in between happens
 * while that call is under way.
 */
public final class GatedLine extends AttachedDevice {
    public GatedLine(String deviceName) {
        super(attach(deviceName));
    }

    /** True once a write is held, false when none came within limitMs. */
    public boolean awaitHeld(int limitMs) {
        return awaitHeld(id(), limitMs);
    }

    /** Lets the held write, and every later one, through. */
    public void open() {
        open(id());
    }

    /** Every byte the host wrote so far. */
    public byte[] received() {
        return received(id());
    }

    @Override
    void detach(long id) {
        detachLine(id);
    }

    private static native long attach(String deviceName);

    private static native void detachLine(long id);

    private static native boolean awaitHeld(long id, int limitMs);

    private static native void open(long id);

    private static native byte[] received(long id);
}
