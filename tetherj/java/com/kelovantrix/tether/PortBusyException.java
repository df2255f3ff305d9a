package com.kelovantrix.tether;

/** The port is open in another program. */
public class PortBusyException extends WirelaneException {
    private static final long serialVersionUID = 1L;

    public PortBusyException(String portName) {
        this(portName, "");
    }

    /** With the hint for the open, which waited for the port in vain. */
    public PortBusyException(String portName, String hint) {
        super(portName + " is in use by another program", Wirelane.ERROR_ALREADY_EXISTS, hint);
    }
}
