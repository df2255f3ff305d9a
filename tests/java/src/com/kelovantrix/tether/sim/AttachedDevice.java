package com.kelovantrix.tether.sim;

/** A device of the simulated machine that this JVM attached, detached once by the first close. */
abstract class AttachedDevice implements AutoCloseable {
    static {
        SimLibrary.load();
    }

    private long id;

    AttachedDevice(long id) {
        this.id = id;
    }

    final long id() {
        return id;
    }

    abstract void detach(long id);

    @Override
    public void close() {
        if (id != 0) {
            detach(id);
            id = 0;
        }
    }
}
