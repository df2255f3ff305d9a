package com.kelovantrix.tether.sim;

import com.kelovantrix.tether.PrinterPort;
import com.kelovantrix.tether.Wirelane;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

/**
 * A second program holding a port: opens it, says "held", keeps it until a line arrives on
 * standard input, closes it on the same thread and says "closed".
 *
 * <pre>PortHolder PORT SETTINGS TIMEOUT_MS</pre>
 */
public final class PortHolder {
    private PortHolder() {}

    public static void main(String[] args) throws Exception {
        try (PrinterPort port = Wirelane.open(args[0], args[1], Integer.parseInt(args[2]))) {
            System.out.println("held " + port.name());
            System.out.flush();
            new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8)).readLine();
        }
        System.out.println("closed");
    }
}
