package tarn.bench;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Map;
import tarn.mw.ClassDescription;
import tarn.mw.CustomObject;
import tarn.mw.Entity;
import tarn.mw.GenericRecord;
import tarn.mw.KeyValueQualifier;
import tarn.mw.Model;
import tarn.mw.TemporaryGlobalID;
import tarn.util.Trestle;

/**
 * The cost of the Java bridge: a million calls of a cheap native method from Java against the
 * same calls made in C++ (the program JavaCallBaseline); a million reads through the accessor of a
 * Java custom object (which announces the read through a stub) against reads of a C++ custom
 * object's property through its accessor called by name; and the peak resident size of the
 * process around a million Java objects with native peers made and collected.
 *
 *   BridgeBench MODEL-DIRECTORY BASELINE-PROGRAM
 */
public final class BridgeBench {
    private static final int CALLS = 1_000_000;

    static final class Clerk extends CustomObject {
        private String name;

        Clerk(ClassDescription description) {
            super(null, description, null);
        }

        public String name() {
            willRead();
            return name;
        }

        public void setName(String value) {
            willChange();
            name = value;
        }
    }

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
        Clerk clerk = new Clerk(employees);
        clerk.setName("Ada");
        long named = 0;
        long fastestAccessor = Long.MAX_VALUE;
        for (int round = 0; round < 8; round++) {
            long start = System.nanoTime();
            for (int i = 0; i < CALLS; i++) named += clerk.name() != null ? 1 : 0;
            fastestAccessor = Math.min(fastestAccessor, System.nanoTime() - start);
        }
        double javaAccessorNs = fastestAccessor / (double) CALLS;
        if (named != 8L * CALLS) throw new IllegalStateException("the accessor answered nothing");

        Map<String, Double> cpp = baseline(args[1], args[0]);
        double cppNs = cpp.get("cpp-ns-per-call"), cppAccessorNs = cpp.get("cpp-accessor-ns-per-call");
        System.out.printf("java-ns-per-call %.2f%ncpp-ns-per-call %.2f%n", javaNs, cppNs);
        System.out.printf("ratio java-call-vs-cpp-call %.2f%n", javaNs / cppNs);
        System.out.printf("java-accessor-ns-per-call %.2f%ncpp-accessor-ns-per-call %.2f%n", javaAccessorNs, cppAccessorNs);
        System.out.printf("ratio java-custom-accessor-vs-cpp %.2f%n", javaAccessorNs / cppAccessorNs);

        makeAndCollect();
        long before = peakResidentKiB();
        makeAndCollect();
        long after = peakResidentKiB();
        System.out.printf("peak-rss-kib after-first-million %d after-second-million %d%n", before, after);
    }

    // The "NAME VALUE" lines of the C++ side.
    private static Map<String, Double> baseline(String program, String model) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(program, model).redirectErrorStream(true).start();
        Map<String, Double> measured = new HashMap<>();
        try (BufferedReader output = new BufferedReader(new InputStreamReader(process.getInputStream()))) {
            for (String line; (line = output.readLine()) != null;) {
                String[] fields = line.split(" ");
                if (fields.length == 2 && fields[0].startsWith("cpp-")) measured.put(fields[0], Double.parseDouble(fields[1]));
            }
        }
        if (process.waitFor() != 0 || measured.size() != 2) throw new IllegalStateException(program + " failed");
        return measured;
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
