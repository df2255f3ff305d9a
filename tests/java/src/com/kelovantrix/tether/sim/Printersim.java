package com.kelovantrix.tether.sim;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.ByteBuffer;
import java.nio.channels.Channels;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Predicate;

/**
 * The printersim command with one network printer on a loopback address of its own, driven
 * through its control socket. Addresses come from the block in the system property
 * {@code wirelane.sim.net} (127.0.18 unless set), one per printer started in this JVM.
 */
public final class Printersim implements AutoCloseable {
    private static final AtomicInteger nextHost = new AtomicInteger(1);

    private final Process process;
    private final String address;
    private final Path workDir;
    private final Path controlSocket;
    private final StringBuilder output = new StringBuilder();

    /** Starts a printer in the given status mode ("inband" or "status"). */
    public static Printersim start(String mode) throws IOException {
        String block = System.getProperty("wirelane.sim.net", "127.0.18");
        return new Printersim(block + "." + nextHost.getAndIncrement(), mode);
    }

    private Printersim(String address, String mode) throws IOException {
        this.address = address;
        String executable = System.getProperty("printersim");
        if (executable == null) {
            throw new IllegalStateException("the system property printersim names no printersim command");
        }
        workDir = Files.createTempDirectory("tetherj-printersim");
        controlSocket = workDir.resolve("control");
        process = new ProcessBuilder(executable, "--net", address + ",mode=" + mode, "--control",
                controlSocket.toString()).redirectErrorStream(true).redirectInput(ProcessBuilder.Redirect.PIPE)
                .start();
        // Not left running when a test ends the JVM early.
        Runtime.getRuntime().addShutdownHook(new Thread(process::destroy));
        BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        // printersim reports every printer and then "ready" once its sockets are bound.
        for (String line; (line = out.readLine()) != null;) {
            output.append(line).append('\n');
            if (line.equals("printersim: ready")) {
                Thread drain = new Thread(() -> drain(out), "printersim output " + address);
                drain.setDaemon(true);
                drain.start();
                return;
            }
        }
        close();
        throw new IOException("printersim on " + address + " did not start:\n" + output);
    }

    private void drain(BufferedReader out) {
        try {
            for (String line; (line = out.readLine()) != null;) {
                synchronized (output) {
                    output.append(line).append('\n');
                }
            }
        } catch (IOException ended) {
            // The process went away.
        }
    }

    public String address() {
        return address;
    }

    /** "TCP:" and the address. */
    public String portName() {
        return "TCP:" + address;
    }

    /** Runs a control command; its data lines. Fails on an error answer. */
    public List<String> command(String line) throws IOException {
        try (SocketChannel channel = SocketChannel.open(StandardProtocolFamily.UNIX)) {
            channel.connect(UnixDomainSocketAddress.of(controlSocket));
            channel.write(ByteBuffer.wrap((line + "\n").getBytes(StandardCharsets.UTF_8)));
            BufferedReader in = new BufferedReader(Channels.newReader(channel, StandardCharsets.UTF_8));
            List<String> lines = new ArrayList<>();
            for (String reply; (reply = in.readLine()) != null;) {
                if (reply.equals("ok")) {
                    return lines;
                }
                if (reply.startsWith("error: ")) {
                    throw new IOException("printersim refused '" + line + "': " + reply);
                }
                lines.add(reply);
            }
            throw new IOException("printersim closed the control connection during '" + line + "'");
        }
    }

    /**
     * The printed lines, once they satisfy {@code done}: bytes a write handed to the system may
     * still be on their way. The bound only stops a test that hangs.
     */
    public List<String> printedLinesOnce(Predicate<List<String>> done) throws IOException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (true) {
            command("wait-idle 20000");
            List<String> lines = command("transcript");
            if (done.test(lines) || System.nanoTime() > end) {
                return lines;
            }
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return lines;
            }
        }
    }

    /** The printed lines, once one of them is {@code line}. */
    public List<String> printedLinesWith(String line) throws IOException {
        return printedLinesOnce(lines -> lines.contains(line));
    }

    /** Whether a host holds the data connection now. */
    public boolean hostConnected() throws IOException {
        List<String> status = command("status");
        return status.size() == 1 && status.get(0).contains(" connected=yes");
    }

    /**
     * Waits until printersim has taken the host's data connection: a connect completes before
     * printersim accepts it, and what it sends before then is thrown away.
     */
    public void awaitHost() throws IOException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!hostConnected()) {
            if (System.nanoTime() > end) {
                throw new IOException("printersim on " + address + " saw no host connect:\n" + output());
            }
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IOException("interrupted");
            }
        }
    }

    /** Everything printersim wrote so far, for failure messages. */
    public String output() {
        synchronized (output) {
            return output.toString();
        }
    }

    @Override
    public void close() throws IOException {
        process.destroy();
        try {
            if (!process.waitFor(20, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                process.waitFor();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        Files.deleteIfExists(controlSocket);
        Files.deleteIfExists(workDir);
    }
}
