package tarn.bench;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.file.Files;
import java.nio.file.Path;
import tarn.mw.ClassDescription;
import tarn.mw.Entity;
import tarn.mw.GenericRecord;
import tarn.mw.KeyValueQualifier;
import tarn.mw.Model;
import tarn.mw.TemporaryGlobalID;
import tarn.util.Trestle;

/**
 * The cost of the Java bridge: a million calls of a cheap native method from Java against the
 * same calls made in C++ (the program JavaCallBaseline), and the peak resident size of the process
 * around a million Java objects with native peers made and collected.
 *
 *   BridgeBench MODEL-DIRECTORY BASELINE-PROGRAM
 */
public final class BridgeBench {
    private static final int CALLS = 1_000_000;

    public static void main(String[] args) throws Exception {
        Model model = new Model(args[0]);
        ClassDescription employees = (ClassDescription) ((Entity) model.entityNamed("Employee")).classDescriptionForInstances();
        GenericRecord record = new GenericRecord(null, employees, null);
        record.takeValueForKey("Ada", "name");
        KeyValueQualifier qualifier = new KeyValueQualifier("name = 'Ada'", null);

        // The fastest of eight rounds (the first ones warm the JVM up), as the C++ side measures.
        int held = 0;
        long fastest = Long.MAX_VALUE;
        for (int round = 0; round < 8; round++) {
            long start = System.nanoTime();
            for (int i = 0; i < CALLS; i++) held += qualifier.evaluateWithObject(record) ? 1 : 0;
            fastest = Math.min(fastest, System.nanoTime() - start);
        }
        double javaNs = fastest / (double) CALLS;
        if (held != 8 * CALLS) throw new IllegalStateException("the qualifier did not hold");
        double cppNs = baseline(args[1], args[0]);
        System.out.printf("java-ns-per-call %.2f%ncpp-ns-per-call %.2f%n", javaNs, cppNs);
        System.out.printf("ratio java-call-vs-cpp-call %.2f%n", javaNs / cppNs);

        makeAndCollect();
        long before = peakResidentKiB();
        makeAndCollect();
        long after = peakResidentKiB();
        System.out.printf("peak-rss-kib after-first-million %d after-second-million %d%n", before, after);
    }

    private static double baseline(String program, String model) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(program, model).redirectErrorStream(true).start();
        double ns = 0;
        try (BufferedReader output = new BufferedReader(new InputStreamReader(process.getInputStream()))) {
            for (String line; (line = output.readLine()) != null;) {
                if (line.startsWith("cpp-ns-per-call ")) ns = Double.parseDouble(line.substring(16));
            }
        }
        if (process.waitFor() != 0 || ns == 0) throw new IllegalStateException(program + " failed");
        return ns;
    }

    // A million Java objects with native peers, made, dropped and collected.
    private static void makeAndCollect() {
        long base = Trestle.associationCount();
        for (int i = 0; i < CALLS; i++) new TemporaryGlobalID();
        if (!Trestle.awaitAssociationsAtMost(base + 1000, 300_000_000_000L))
            throw new IllegalStateException("the native objects of collected Java objects were not released");
    }

    private static long peakResidentKiB() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmHWM:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        return 0;
    }
}
