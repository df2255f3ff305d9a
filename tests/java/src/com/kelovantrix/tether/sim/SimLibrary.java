package com.kelovantrix.tether.sim;

/** Loads the tests' own native library, beside the bridge's. */
final class SimLibrary {
    private static boolean loaded;

    private SimLibrary() {}

    static synchronized void load() {
        if (!loaded) {
            System.loadLibrary("tetherj_sim");
            loaded = true;
        }
    }
}
