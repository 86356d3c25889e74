package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import org.junit.jupiter.api.Test;
import tarn.mw.GenericRecord;
import tarn.mw.KeyValueQualifier;
import tarn.mw.NotQualifier;

class ThreadsTest {
    // First constructed on several threads at once: its native class is made once.
    static final class Tagged extends GenericRecord {
        Tagged(String name) {
            super(null, Staff.employees, null);
            takeValueForKey(name, "name");
        }

        @Override
        public Object valueForKey(String key) {
            return "tag".equals(key) ? "t-" + super.valueForKey("name") : super.valueForKey(key);
        }
    }

    @Test
    void javaThreadsShareQualifiersAndPeersWhileMakingObjects() throws Exception {
        KeyValueQualifier inner = new KeyValueQualifier("tag = 't-Ada'", null);
        NotQualifier shared = new NotQualifier(inner);
        int threads = 4;
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> workers = new ArrayList<>();
        List<Throwable> failures = new ArrayList<>();
        int[] held = new int[threads];
        for (int t = 0; t < threads; t++) {
            int index = t;
            Thread worker = new Thread(() -> {
                try {
                    start.await();
                    for (int i = 0; i < 20_000; i++) {
                        Tagged record = new Tagged(i % 2 == 0 ? "Ada" : "Bo");
                        if (inner.evaluateWithObject(record)) held[index]++;
                        assertSame(inner, shared.qualifier());
                    }
                } catch (Throwable e) {
                    synchronized (failures) {
                        failures.add(e);
                    }
                }
            });
            workers.add(worker);
            worker.start();
        }
        start.countDown();
        for (Thread worker : workers) worker.join();
        assertEquals(List.of(), failures);
        for (int count : held) assertEquals(10_000, count);
    }
}
