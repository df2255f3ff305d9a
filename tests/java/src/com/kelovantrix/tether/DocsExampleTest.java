package com.kelovantrix.tether;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kelovantrix.tether.sim.ChildJvm;
import com.kelovantrix.tether.sim.Printersim;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;

/** The example in docs/java.md, compiled as it stands and run in a JVM of its own. */
class DocsExampleTest {
    static String exampleSource() throws Exception {
        String page = Files.readString(Path.of(System.getProperty("wirelane.docs"), "java.md"));
        int start = page.indexOf("```java\n");
        assertTrue(start >= 0, "docs/java.md has no java example");
        start += "```java\n".length();
        return page.substring(start, page.indexOf("\n```", start) + 1);
    }

    @Test
    void theExamplePrintsTheDemoReceiptInACheckedBlock() throws Exception {
        Path work = Files.createTempDirectory("tetherj-example");
        Path source = work.resolve("PrintReceipt.java");
        Files.writeString(source, exampleSource());
        String jar = System.getProperty("tetherj.jar");
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        assertEquals(0, javac.run(null, null, null, "-cp", jar, "-d", work.toString(), source.toString()));

        try (Printersim printer = Printersim.start("inband");
                ChildJvm example = new ChildJvm(jar + File.pathSeparator + work, "PrintReceipt",
                        List.of(printer.portName()))) {
            assertEquals("receipt printed and confirmed", example.awaitLine("receipt"), example.output());
            assertEquals(0, example.waitForExit(), example.output());
            List<String> printed = printer.command("transcript").stream().map(String::strip)
                    .filter(line -> !line.isEmpty()).collect(Collectors.toList());
            assertEquals(List.of("WIRELANE CAFE", "Harbour Street 7",
                    "1 x Espresso                        2.40",
                    "1 x Croissant                       1.90",
                    "2 x Orange juice                    6.20",
                    "TOTAL                              10.50",
                    "Thank you!",
                    "----------------- partial cut -----------------"), printed, printer.output());
        } finally {
            try (var files = Files.walk(work)) {
                files.sorted((a, b) -> b.compareTo(a)).forEach(path -> path.toFile().delete());
            }
        }
    }
}
