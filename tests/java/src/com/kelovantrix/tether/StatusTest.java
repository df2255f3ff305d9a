package com.kelovantrix.tether;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.kelovantrix.tether.sim.Machine;
import com.kelovantrix.tether.sim.Printersim;
import com.kelovantrix.tether.sim.SerialPrinter;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/** Status, checked blocks and reset: what the bridge writes into the status object, and when. */
class StatusTest {
    // Every field the bridge writes, by name, with its value.
    static Map<String, Object> fieldsOf(PrinterStatus status) throws IllegalAccessException {
        Map<String, Object> values = new LinkedHashMap<>();
        for (Field field : PrinterStatus.class.getDeclaredFields()) {
            if (Modifier.isStatic(field.getModifiers())) {
                continue;
            }
            Object value = field.get(status);
            values.put(field.getName(), value instanceof byte[] ? Arrays.toString((byte[]) value) : value);
        }
        return values;
    }

    static Set<String> flagsSet(PrinterStatus status) throws IllegalAccessException {
        Set<String> set = new TreeSet<>();
        for (Field field : PrinterStatus.class.getDeclaredFields()) {
            if (field.getType() == boolean.class && field.getBoolean(status)) {
                set.add(field.getName());
            }
        }
        return set;
    }

    // A status object where every field holds what no call would write.
    static PrinterStatus filledWithMarks() {
        PrinterStatus status = new PrinterStatus();
        status.coverOpen = status.offline = status.compulsionSwitch = status.overTemp = true;
        status.unrecoverableError = status.cutterError = status.mechError = status.headThermistorError = true;
        status.receiveBufferOverflow = status.pageModeCmdError = status.blackMarkError = true;
        status.presenterPaperJamError = status.headUpError = status.voltageError = true;
        status.receiptBlackMarkDetection = status.receiptPaperEmpty = true;
        status.receiptPaperNearEmptyInner = status.receiptPaperNearEmptyOuter = true;
        status.presenterPaperPresent = status.peelerPaperPresent = status.stackerFull = true;
        status.slipTOF = status.slipCOF = status.slipBOF = true;
        status.validationPaperPresent = status.slipPaperPresent = status.etbAvailable = true;
        status.etbCounter = 0x7F;
        status.presenterState = 0x66;
        status.rawLength = -5;
        Arrays.fill(status.raw, (byte) 0xA5);
        return status;
    }

    static long open(Printersim printer, String settings) {
        long port = Wirelane.nativeOpenPort(printer.portName(), settings, 3000);
        assertNotEquals(0, port, printer.output());
        return port;
    }

    static PrinterStatus statusOf(long port) {
        PrinterStatus status = new PrinterStatus();
        assertEquals(1, Wirelane.nativeGetParsedStatus(port, status));
        return status;
    }

    record FlagCase(String printersimFlag, Set<String> changed) {}

    @Test
    void everyReportedConditionLandsInItsOwnFields() throws Exception {
        // The printer's status block carries each condition in its own bits;
        // the fields that change with it show that the bridge keeps the order.
        List<FlagCase> cases = List.of(
                new FlagCase("cover", Set.of("coverOpen", "offline")),
                new FlagCase("paper-end", Set.of("receiptPaperEmpty", "offline")),
                new FlagCase("near-end-inner", Set.of("receiptPaperNearEmptyInner")),
                new FlagCase("near-end-outer", Set.of("receiptPaperNearEmptyOuter")),
                new FlagCase("offline", Set.of("offline")),
                new FlagCase("unrecoverable", Set.of("unrecoverableError", "offline")),
                new FlagCase("cutter", Set.of("cutterError")),
                new FlagCase("mechanical", Set.of("mechError", "headThermistorError")),
                new FlagCase("compulsion", Set.of("compulsionSwitch")),
                new FlagCase("over-temperature", Set.of("overTemp")),
                new FlagCase("head-up", Set.of("headUpError", "voltageError")),
                new FlagCase("presenter-jam", Set.of("presenterPaperJamError")),
                // The same bit, read inverted, is the slip's top-of-form sensor.
                new FlagCase("presenter-paper",
                        Set.of("presenterPaperPresent", "peelerPaperPresent", "stackerFull", "slipTOF")));
        try (Printersim printer = Printersim.start("status")) {
            long port = open(printer, "9101");
            Set<String> baseline = flagsSet(statusOf(port));
            // A receipt printer reports its slip sensors' bits as 0x6C: of them only TOF reads set.
            assertEquals(Set.of("etbAvailable", "slipTOF"), baseline);
            for (FlagCase c : cases) {
                printer.command("set " + c.printersimFlag() + " on");
                Set<String> now = flagsSet(statusOf(port));
                Set<String> differ = new TreeSet<>(now);
                differ.addAll(baseline);
                Set<String> both = new TreeSet<>(now);
                both.retainAll(baseline);
                differ.removeAll(both);
                assertEquals(new TreeSet<>(c.changed()), differ, c.printersimFlag());
                printer.command("set " + c.printersimFlag() + " off");
            }
            assertEquals(1, Wirelane.nativeClosePort(port));
        }
    }

    // The flags of the library's status record, in the record's order.
    static final List<String> RECORD_FLAGS = List.of("coverOpen", "offline", "compulsionSwitch", "overTemp",
            "unrecoverableError", "cutterError", "mechError", "headThermistorError", "receiveBufferOverflow",
            "pageModeCmdError", "blackMarkError", "presenterPaperJamError", "headUpError", "voltageError",
            "receiptBlackMarkDetection", "receiptPaperEmpty", "receiptPaperNearEmptyInner",
            "receiptPaperNearEmptyOuter", "presenterPaperPresent", "peelerPaperPresent", "stackerFull", "slipTOF",
            "slipCOF", "slipBOF", "validationPaperPresent", "slipPaperPresent", "etbAvailable");

    @Test
    void eachFlagOfTheRecordLandsInItsOwnFieldAndRawStaysInsideItsArray() throws Exception {
        // A port library whose port "ONEFLAG:n" reports flag n alone, and a
        // rawLength of 200 over the 64 raw bytes 1..64 the record holds.
        Machine.setLocalMachineString(Machine.PORT_LIBRARIES_KEY, "ONEFLAG",
                System.getProperty("wirelane.plugin.oneflag"));
        byte[] rawBytes = new byte[PrinterStatus.RAW_CAPACITY];
        for (int i = 0; i < rawBytes.length; ++i) {
            rawBytes[i] = (byte) (i + 1);
        }
        for (int flag = 0; flag < RECORD_FLAGS.size(); ++flag) {
            long port = Wirelane.nativeOpenPort("ONEFLAG:" + flag, "", 1000);
            assertNotEquals(0, port, "ONEFLAG:" + flag);
            try {
                PrinterStatus status = new PrinterStatus();
                assertEquals(1, Wirelane.nativeGetParsedStatus(port, status));
                assertEquals(Set.of(RECORD_FLAGS.get(flag)), flagsSet(status), "record flag " + flag);
                assertEquals(200, status.rawLength());
                assertArrayEquals(rawBytes, status.raw(), "raw holds what the record holds, and no more");
            } finally {
                assertEquals(1, Wirelane.nativeClosePort(port));
            }
        }
    }

    @Test
    void countersAndExactlyRawLengthBytesOfRawAreCopied() throws Exception {
        try (Printersim printer = Printersim.start("status")) {
            long port = open(printer, "9101");
            printer.command("etb 21");
            printer.command("presenter 5");
            PrinterStatus status = new PrinterStatus();
            Arrays.fill(status.raw, (byte) 0x5A);
            assertEquals(1, Wirelane.nativeGetParsedStatus(port, status));
            assertEquals(21, status.etbCounter());
            assertEquals(5, status.presenterState());
            assertTrue(status.etbAvailable());
            assertEquals(9, status.rawLength());
            byte[] block = status.raw();
            assertEquals(9, block.length);
            assertEquals(0x23, block[0] & 0xFF, "the status block's header");
            // etbCounter 21 = 0b10101: bits 0-2 in bits 1-3, bits 3-4 in bits 5-6.
            assertEquals(0x4A, block[7] & 0xFF);
            assertEquals(5 << 1, block[8] & 0xFF);
            byte[] rest = Arrays.copyOfRange(status.raw, 9, PrinterStatus.RAW_CAPACITY);
            byte[] marks = new byte[PrinterStatus.RAW_CAPACITY - 9];
            Arrays.fill(marks, (byte) 0x5A);
            assertArrayEquals(marks, rest, "bytes of raw past rawLength were written");
            assertEquals(1, Wirelane.nativeClosePort(port));
        }
    }

    @Test
    void aFailedCallLeavesTheStatusObjectAsItWas() throws Exception {
        try (Printersim printer = Printersim.start("inband")) {
            long port = open(printer, "9100");
            // A printer that answers the completion protocol with a result it must not give.
            printer.command("result 7");
            PrinterStatus status = filledWithMarks();
            Map<String, Object> before = fieldsOf(status);
            assertEquals(0, Wirelane.nativeBeginCheckedBlock(port, status));
            assertEquals(before, fieldsOf(status), "begin that broke the protocol");
            assertEquals(1, Wirelane.nativeClosePort(port));

            // A handle that is no longer open, and one that never was.
            for (long handle : new long[] {port, 0}) {
                assertEquals(0, Wirelane.nativeGetParsedStatus(handle, status));
                assertEquals(0, Wirelane.nativeBeginCheckedBlock(handle, status));
                assertEquals(0, Wirelane.nativeEndCheckedBlock(handle, status));
                assertEquals(before, fieldsOf(status), "handle " + handle);
            }
        }
    }

    @Test
    void anAbsentStatusObjectIsRefused() throws Exception {
        try (Printersim printer = Printersim.start("inband")) {
            long port = open(printer, "9100");
            assertEquals(0, Wirelane.nativeGetParsedStatus(port, null));
            assertEquals(0, Wirelane.nativeBeginCheckedBlock(port, null));
            assertEquals(0, Wirelane.nativeEndCheckedBlock(port, null));
            // The refused begin started no block: a whole block still works.
            PrinterStatus status = new PrinterStatus();
            assertEquals(1, Wirelane.nativeBeginCheckedBlock(port, status));
            assertFalse(status.offline());
            assertEquals(1, Wirelane.nativeEndCheckedBlock(port, status));
            assertFalse(status.offline());
            assertEquals(1, Wirelane.nativeClosePort(port));
        }
    }

    @Test
    void checkedBlockConfirmsTheReceiptAndAnOfflinePrinterStartsNone() throws Exception {
        // Status from the status port: the begin asks the printer at that moment.
        try (Printersim printer = Printersim.start("status")) {
            try (PrinterPort port = Wirelane.open(printer.portName(), "9101", 3000)) {
                PrinterStatus begin = port.beginCheckedBlock();
                assertFalse(begin.offline(), begin.toString());
                port.write("CHECKED RECEIPT\n".getBytes(StandardCharsets.US_ASCII));
                PrinterStatus end = port.endCheckedBlock();
                assertFalse(end.offline(), end.toString());
                // Confirmed means printed: the line is in the transcript already.
                assertEquals(List.of("CHECKED RECEIPT"), printer.command("transcript"));

                printer.command("set cover on");
                PrinterStatus refused = port.beginCheckedBlock();
                assertTrue(refused.offline());
                assertTrue(refused.coverOpen());
            }
        }
    }

    @Test
    void resetReachesTheSerialPrinterAndANetworkPortHasNone() throws Exception {
        String device = "COM" + ProcessHandle.current().pid() + "RESET";
        try (SerialPrinter serial = new SerialPrinter(device)) {
            long port = Wirelane.nativeOpenPort(device, "9600,n,8,1,n", 500);
            assertNotEquals(0, port);
            assertEquals(1, Wirelane.nativeResetDevice(port));
            assertEquals(1, serial.resetCount());
            assertEquals(1, Wirelane.nativeClosePort(port));
            assertEquals(0, Wirelane.nativeResetDevice(port), "a closed handle");
            assertEquals(1, serial.resetCount());
        }
        try (Printersim printer = Printersim.start("inband");
                PrinterPort port = Wirelane.open(printer.portName(), "9100", 3000)) {
            assertThrows(WirelaneException.class, port::reset);
        }
    }

    @Test
    void theWholeHandleGoesBackToTheLibrary() throws Exception {
        try (Printersim printer = Printersim.start("status")) {
            long port = open(printer, "9101");
            try {
                // A 64-bit library hands out whole pointers; only where one
                // needs more than 32 bits does this show that none is cut off.
                assumeTrue((port >>> 32) != 0, "this handle fits in 32 bits: " + Long.toHexString(port));
                long lowHalf = port & 0xFFFFFFFFL;
                assertEquals(0, Wirelane.nativeGetParsedStatus(lowHalf, new PrinterStatus()));
                assertEquals(0, Wirelane.nativeGetParsedStatus((int) port, new PrinterStatus()));
                assertEquals(1, Wirelane.nativeGetParsedStatus(port, new PrinterStatus()));
            } finally {
                assertEquals(1, Wirelane.nativeClosePort(port));
            }
        }
    }
}
