package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;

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
        int[] held = new int[threads];
        Concurrently.run(threads, thread -> {
            for (int i = 0; i < 20_000; i++) {
                Tagged record = new Tagged(i % 2 == 0 ? "Ada" : "Bo");
                if (inner.evaluateWithObject(record)) held[thread]++;
                assertSame(inner, shared.qualifier());
            }
        });
        for (int count : held) assertEquals(10_000, count);
    }
}
