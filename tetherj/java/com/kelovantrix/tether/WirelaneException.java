package com.kelovantrix.tether;

import java.io.IOException;

/**
 * A port call that failed. A failed open carries the library's last error and a hint: what is
 * wrong in the user's terms and what to try next, the same sentence the wirelane command gives.
 */
public class WirelaneException extends IOException {
    private static final long serialVersionUID = 1L;

    private final int lastError;
    private final String hint;

    public WirelaneException(String message) {
        this(message, 0, "");
    }

    /**
     * @param message what failed
     * @param lastError the library's last error after the call
     * @param hint what to try next; empty when there is none
     */
    public WirelaneException(String message, int lastError, String hint) {
        super(hint.isEmpty() ? message + " (last error " + lastError + ")"
                : message + " (last error " + lastError + "): " + hint);
        this.lastError = lastError;
        this.hint = hint;
    }

    /** The library's last error after the failed call; 0 where none was reported. */
    public int lastError() {
        return lastError;
    }

    /** What to try next, in the user's terms; empty where there is none. */
    public String hint() {
        return hint;
    }
}
