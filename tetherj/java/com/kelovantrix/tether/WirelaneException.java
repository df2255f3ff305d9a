package com.kelovantrix.tether;

import java.io.IOException;

/** A port call that failed. */
public class WirelaneException extends IOException {
    private static final long serialVersionUID = 1L;

    public WirelaneException(String message) {
        super(message);
    }
}
