package tarn.probe;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Runs MemberProbe for every public top-level class of a jar, each in a child JVM of the same
 * options, a few at a time, and fails if any child dies (a crash, a JNI check, a hang).
 *
 *     java tarn.probe.ProbeDriver JAR JOBS SECONDS -- CHILD-JVM-OPTIONS...
 */
public final class ProbeDriver {
    private ProbeDriver() {}

    public static void main(String[] args) throws Exception {
        String jar = args[0];
        int jobs = Integer.parseInt(args[1]);
        long seconds = Long.parseLong(args[2]);
        List<String> options = List.of(args).subList(4, args.length);
        List<String> classes = publicClasses(jar);
        ExecutorService pool = Executors.newFixedThreadPool(jobs);
        List<Future<String>> results = new ArrayList<>();
        for (String cls : classes) results.add(pool.submit(() -> probe(cls, options, seconds)));
        pool.shutdown();
        int failures = 0;
        for (Future<String> result : results) {
            String failure = result.get();
            if (failure != null) {
                failures++;
                System.out.println(failure);
            }
        }
        System.out.println(classes.size() + " classes probed, " + failures + " failed");
        System.exit(failures == 0 && !classes.isEmpty() ? 0 : 1);
    }

    private static List<String> publicClasses(String jar) throws IOException {
        List<String> classes = new ArrayList<>();
        try (JarFile file = new JarFile(jar)) {
            for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements();) {
                String name = e.nextElement().getName();
                if (name.endsWith(".class") && !name.contains("$"))
                    classes.add(name.substring(0, name.length() - 6).replace('/', '.'));
            }
        }
        return classes;
    }

    // Answers null when the child finished, else what went wrong and the last members it called.
    private static String probe(String cls, List<String> options, long seconds) throws Exception {
        Path log = Files.createTempFile("probe-", ".log");
        try {
            List<String> command = new ArrayList<>();
            command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
            command.addAll(options);
            command.add("-XX:ErrorFile=" + log + ".hs_err");
            command.add("-XX:-CreateCoredumpOnCrash");
            command.add(MemberProbe.class.getName());
            command.add(cls);
            Process child = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(log.toFile()).start();
            String what;
            if (!child.waitFor(seconds, TimeUnit.SECONDS)) {
                child.destroyForcibly().waitFor();
                what = "did not finish in " + seconds + " s";
            } else if (child.exitValue() != 0) {
                what = "exit " + child.exitValue();
            } else {
                return null;
            }
            // The last member called, and the native frames of a crash.
            List<String> lines = Files.readAllLines(log, StandardCharsets.UTF_8);
            List<String> members = lines.stream().filter(l -> l.startsWith("public ")).toList();
            StringBuilder text = new StringBuilder(cls + ": " + what + "; last called: "
                + (members.isEmpty() ? "nothing" : members.get(members.size() - 1)));
            Path report = Path.of(log + ".hs_err");
            if (Files.exists(report))
                Files.readAllLines(report, StandardCharsets.ISO_8859_1).stream()
                    .filter(l -> l.startsWith("C  [")).limit(4).forEach(l -> text.append("\n    ").append(l));
            else
                lines.subList(Math.max(0, lines.size() - 4), lines.size()).forEach(l -> text.append("\n    ").append(l));
            return text.toString();
        } finally {
            Files.deleteIfExists(log);
            Files.deleteIfExists(Path.of(log + ".hs_err"));
        }
    }
}
