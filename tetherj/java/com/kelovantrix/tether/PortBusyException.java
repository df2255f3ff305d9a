package com.kelovantrix.tether;

/** The port is open in another program. */
public class PortBusyException extends WirelaneException {
    private static final long serialVersionUID = 1L;

    public PortBusyException(String portName) {
        super(portName + " is in use by another program");
    }
}
