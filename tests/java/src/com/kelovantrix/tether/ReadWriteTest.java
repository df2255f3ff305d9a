package com.kelovantrix.tether;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.kelovantrix.tether.sim.GatedLine;
import com.kelovantrix.tether.sim.Printersim;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Reading and writing through Java arrays: offsets, the count in element 0, refused arguments. */
class ReadWriteTest {
    private Printersim printer;
    private long port;

    @BeforeEach
    void open() throws Exception {
        // Status from the status port: the data connection carries data only.
        printer = Printersim.start("status");
        port = Wirelane.nativeOpenPort(printer.portName(), "9101", 3000);
        assertNotEquals(0, port, printer.output());
        printer.awaitHost();
    }

    @AfterEach
    void close() throws Exception {
        assertEquals(1, Wirelane.nativeClosePort(port));
        printer.close();
    }

    static byte[] ascii(String text) {
        return text.getBytes(StandardCharsets.US_ASCII);
    }

    // Writes bytes [offset, offset + size) of buffer, in as many calls as it takes.
    void writeAll(byte[] buffer, int offset, int size) {
        int[] count = new int[1];
        int sent = 0;
        for (int calls = 0; sent < size && calls < 20; ++calls) {
            assertEquals(1, Wirelane.nativeWritePort(port, buffer, offset + sent, size - sent, count));
            assertTrue(count[0] >= 0 && count[0] <= size - sent, "count " + count[0]);
            sent += count[0];
        }
        assertEquals(size, sent);
    }

    @Test
    void writeSendsTheBytesFromTheOffset() throws Exception {
        byte[] buffer = ascii("SKIP!FROM THE OFFSET\nNOT SENT\n");
        writeAll(buffer, 5, "FROM THE OFFSET\n".length());
        assertEquals(List.of("FROM THE OFFSET"), printer.printedLinesWith("FROM THE OFFSET"));
    }

    @Test
    void readFillsTheArrayFromTheOffsetAndTheCountGoesToElementZero() throws Exception {
        printer.command("garbage hex 41 42 43 44");
        byte[] buffer = new byte[32];
        Arrays.fill(buffer, (byte) 0x55);
        int[] count = {-7, 99};
        int got = 0;
        for (int calls = 0; got < 4 && calls < 20; ++calls) {
            assertEquals(1, Wirelane.nativeReadPort(port, buffer, 10 + got, 16 - got, count));
            got += count[0];
        }
        assertEquals(4, got);
        byte[] expected = new byte[32];
        Arrays.fill(expected, (byte) 0x55);
        System.arraycopy(ascii("ABCD"), 0, expected, 10, 4);
        assertArrayEquals(expected, buffer);
        assertEquals(99, count[1], "only element 0 of count is written");
    }

    // A COM device of this process that holds the first write it gets.
    static final String GATED_DEVICE = "COM" + ProcessHandle.current().pid() + "GATE";

    @Test
    void aTransferLeavesTheRestOfBothArraysToOtherThreads() throws Exception {
        try (GatedLine line = new GatedLine(GATED_DEVICE)) {
            long serial = Wirelane.nativeOpenPort(GATED_DEVICE, "9600,n,8,1,n", 2000);
            assertNotEquals(0, serial);
            byte[] buffer = new byte[64];
            Arrays.fill(buffer, (byte) 'A');
            System.arraycopy(ascii("RECEIPT\n"), 0, buffer, 0, 8);
            int[] count = {0, 5};
            int[] result = {-1};
            Thread writer = new Thread(() -> result[0] = Wirelane.nativeWritePort(serial, buffer, 0, 8, count));
            writer.start();
            try {
                // The write is inside the library now: another thread changes
                // both arrays outside what the write touches.
                assertTrue(line.awaitHeld(10000), "the write never reached the device");
                buffer[40] = 'Z';
                count[1] = 6;
            } finally {
                line.open();
                writer.join(30000);
            }
            if (writer.isAlive()) {
                fail("the write did not return");
            }
            assertEquals(1, result[0]);
            assertEquals(8, count[0]);
            assertEquals('Z', buffer[40], "the write put back an element it did not send");
            assertEquals(6, count[1], "the write put back an element of count it does not set");
            byte[] went = line.received();
            assertArrayEquals(ascii("RECEIPT\n"), Arrays.copyOfRange(went, went.length - 8, went.length));
            assertEquals(1, Wirelane.nativeClosePort(serial));
        }
    }

    // Arguments the bridge refuses before reaching the library.
    record Refused(String what, byte[] buffer, int offset, int size, int[] count) {}

    static List<Refused> refusedCases(byte[] buffer) {
        int n = buffer.length;
        return List.of(
                new Refused("no buffer", null, 0, 4, new int[] {77}),
                new Refused("no count", buffer, 0, n, null),
                new Refused("an empty count array", buffer, 0, n, new int[0]),
                new Refused("a negative offset", buffer, -1, 4, new int[] {77}),
                new Refused("a negative size", buffer, 0, -1, new int[] {77}),
                new Refused("a size one past the end", buffer, 0, n + 1, new int[] {77}),
                new Refused("an offset and size one past the end", buffer, n - 3, 4, new int[] {77}),
                new Refused("an offset past the end", buffer, n + 1, 0, new int[] {77}),
                new Refused("an offset and size that overflow an int", buffer, 8, Integer.MAX_VALUE, new int[] {77}),
                new Refused("the largest offset", buffer, Integer.MAX_VALUE, 1, new int[] {77}));
    }

    @Test
    void refusedWritesSendNothing() throws Exception {
        byte[] bad = ascii("MUST NOT PRINT\n");
        for (Refused c : refusedCases(bad)) {
            assertEquals(0, Wirelane.nativeWritePort(port, c.buffer(), c.offset(), c.size(), c.count()), c.what());
            if (c.count() != null && c.count().length > 0) {
                assertEquals(77, c.count()[0], c.what() + ": count written");
            }
        }
        writeAll(ascii("AFTER THE REFUSED\n"), 0, "AFTER THE REFUSED\n".length());
        assertEquals(List.of("AFTER THE REFUSED"), printer.printedLinesWith("AFTER THE REFUSED"));
    }

    @Test
    void refusedReadsTakeNothingAndWriteNothing() throws Exception {
        printer.command("garbage hex 57 58 59 5A");
        byte[] buffer = new byte[16];
        Arrays.fill(buffer, (byte) 0x33);
        for (Refused c : refusedCases(buffer)) {
            assertEquals(0, Wirelane.nativeReadPort(port, c.buffer(), c.offset(), c.size(), c.count()), c.what());
            if (c.count() != null && c.count().length > 0) {
                assertEquals(77, c.count()[0], c.what() + ": count written");
            }
        }
        byte[] untouched = new byte[16];
        Arrays.fill(untouched, (byte) 0x33);
        assertArrayEquals(untouched, buffer);
        // What the printer sent is still there for a proper read.
        int[] count = new int[1];
        int got = 0;
        for (int calls = 0; got < 4 && calls < 20; ++calls) {
            assertEquals(1, Wirelane.nativeReadPort(port, buffer, got, 16 - got, count));
            got += count[0];
        }
        assertEquals("WXYZ", new String(buffer, 0, got, StandardCharsets.US_ASCII));
    }

    @Test
    void javaPortWritesWholeArraysAndReadsWhatCame() throws Exception {
        try (Printersim other = Printersim.start("status");
                PrinterPort java = Wirelane.open(other.portName(), "9101", 3000)) {
            byte[] receipt = ascii("LINE ONE\nLINE TWO\n".repeat(300));
            java.write(receipt);
            other.awaitHost();
            other.command("garbage hex 10 20");
            byte[] reply = new byte[8];
            int got = 0;
            for (int calls = 0; got < 2 && calls < 20; ++calls) {
                got += java.read(reply, got, reply.length - got);
            }
            assertArrayEquals(new byte[] {0x10, 0x20}, Arrays.copyOf(reply, got));
            List<String> printed = other.printedLinesOnce(lines -> lines.size() >= 600);
            assertEquals(600, printed.size());
            assertEquals("LINE TWO", printed.get(599));
        }
    }
}
