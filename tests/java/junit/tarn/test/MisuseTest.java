package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import tarn.mw.EditingContext;
import tarn.mw.GenericRecord;
import tarn.mw.KeyValueQualifier;
import tarn.mw.Qualifier;
import tarn.util.DecimalNumberHandler;
import tarn.util.MutableHashtable;
import tarn.util.MutableVector;
import tarn.util.NativeException;
import tarn.util.TimeZone;

/** Misuse from Java becomes a Java exception, never a crash of the JVM. */
class MisuseTest {
    @Test
    void collectionsThatContainThemselvesAreRefused() {
        List<Object> list = new ArrayList<>();
        list.add("a");
        list.add(List.of("b", list));
        Map<Object, Object> map = new HashMap<>();
        map.put("self", List.of(map));
        List<Object> deep = new ArrayList<>();
        for (int i = 0; i < 1000; i++) deep = new ArrayList<>(List.of(deep));
        MutableVector target = new MutableVector();
        assertTrue(thrown(() -> target.addElement(list)).reason().contains("list that contains itself"));
        assertTrue(thrown(() -> target.addElement(map)).reason().contains("map that contains itself"));
        List<Object> tooDeep = deep;
        assertTrue(thrown(() -> target.addElement(tooDeep)).reason().contains("nested deeper"));
        target.addElement(List.of(List.of("x"), Map.of("k", List.of(1))));  // shared, not cyclic
        assertEquals(1, target.size());
    }

    @Test
    void aFailedClassMethodAnswersNoObject() {
        assertThrows(NativeException.class,
            () -> DecimalNumberHandler.decimalNumberHandlerWithRoundingMode(7, (char) 0, false, false, false, false));
        assertThrows(NativeException.class, () -> TimeZone.timeZoneForSecondsFromGMT(Integer.MAX_VALUE));
    }

    @Test
    void nullArgumentsAreRefusedByName() {
        GenericRecord ada = Staff.employee("Ada", 1);
        MutableVector value = new MutableVector("x");
        List<Executable> misuses = List.of(
            () -> ada.validateValueForKey(null, "name"),
            () -> ada.validateValueForKey(value, null),
            () -> Staff.employees.validateValueForKey(null, "name"),
            () -> ada.valueForKey(null),
            () -> ada.takeValueForKey("Bo", null),
            () -> Qualifier.filterVectorWithQualifier(null, new KeyValueQualifier("name = 'Ada'", null)),
            () -> Qualifier.filterVectorWithQualifier("not an array", null));
        for (Executable misuse : misuses) assertThrows(NativeException.class, misuse);
        assertEquals("Ada", ada.valueForKey("name"));
    }

    @Test
    void anEditingContextUsedFromManyThreadsAtOnceRefusesTheSecond() throws Exception {
        EditingContext context = new EditingContext();
        List<GenericRecord> inserted = new ArrayList<>();
        for (int i = 0; i < 8 * 200; i++) inserted.add(Staff.employee("E" + i, i));
        int refused = hammer(8, thread -> {
            for (int i = 0; i < 200; i++) context.insertObject(inserted.get(thread * 200 + i));
        });
        long held = inserted.stream().filter(record -> context.globalIDForObject(record) != null).count();
        assertEquals(held, ((tarn.util.ImmutableVector) context.insertedObjects()).size());
        assertTrue(refused < 8, "every thread was refused");

        MutableVector shared = new MutableVector();
        MutableHashtable table = new MutableHashtable();
        AtomicInteger added = new AtomicInteger();
        hammer(8, thread -> {
            for (int i = 0; i < 2000; i++) {
                shared.addElement(i);
                added.incrementAndGet();
                table.put(thread * 10_000 + i, i);
            }
        });
        assertEquals(added.get(), shared.size());
    }

    // Runs the body on that many threads at once; answers how many stopped at a refusal of
    // concurrent use, and fails on any other failure.
    private static int hammer(int threads, Concurrently.Body body) throws InterruptedException {
        AtomicInteger refused = new AtomicInteger();
        Concurrently.run(threads, thread -> {
            try {
                body.run(thread);
            } catch (NativeException e) {
                if (!e.reason().contains("in use by another thread")) throw e;
                refused.incrementAndGet();
            }
        });
        return refused.get();
    }

    private static NativeException thrown(Executable call) {
        return assertThrows(NativeException.class, call);
    }
}
