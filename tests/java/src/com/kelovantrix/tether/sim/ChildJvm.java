package com.kelovantrix.tether.sim;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * Another JVM with the jars and native libraries of this one, running one class's main. The
 * class path comes from the system property {@code tetherj.test.classpath} (the test launcher's
 * own class path holds only the launcher).
 */
public final class ChildJvm implements AutoCloseable {
    private final Process process;
    private final BufferedReader out;
    private final Writer in;
    private final StringBuilder seen = new StringBuilder();

    public ChildJvm(String mainClass, List<String> args) throws IOException {
        this(System.getProperty("tetherj.test.classpath"), mainClass, args);
    }

    public ChildJvm(String classPath, String mainClass, List<String> args) throws IOException {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
        command.add("-cp");
        command.add(classPath);
        command.add(mainClass);
        command.addAll(args);
        process = new ProcessBuilder(command).redirectErrorStream(true).start();
        out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        in = new OutputStreamWriter(process.getOutputStream(), StandardCharsets.UTF_8);
    }

    /** Reads output lines until one starts with prefix; null when the output ends first. */
    public String awaitLine(String prefix) throws IOException {
        for (String line; (line = out.readLine()) != null;) {
            seen.append(line).append('\n');
            if (line.startsWith(prefix)) {
                return line;
            }
        }
        return null;
    }

    public void sendLine(String line) throws IOException {
        in.write(line + "\n");
        in.flush();
    }

    /** Waits for the end (bounded only to stop a test that hangs); the exit code. */
    /** The child's process id. */
    public long pid() {
        return process.pid();
    }

    public int waitForExit() throws IOException, InterruptedException {
        in.close();
        for (String line; (line = out.readLine()) != null;) {
            seen.append(line).append('\n');
        }
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException("the child JVM did not end; it wrote:\n" + seen);
        }
        return process.exitValue();
    }

    /** What it wrote so far. */
    public String output() {
        return seen.toString();
    }

    @Override
    public void close() {
        process.destroyForcibly();
    }
}
