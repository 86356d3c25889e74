package tarn.test;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigDecimal;
import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import tarn.mw.AndQualifier;
import tarn.mw.GenericRecord;
import tarn.mw.KeyComparisonQualifier;
import tarn.mw.KeyGlobalID;
import tarn.mw.KeyValueQualifier;
import tarn.mw.NotQualifier;
import tarn.mw.Qualifier;
import tarn.mw.SortOrdering;
import tarn.mw.TemporaryGlobalID;
import tarn.util.DecimalNumberHandler;
import tarn.util.ImmutableVector;
import tarn.util.MutableHashtable;
import tarn.util.MutableVector;
import tarn.util.NativeException;
import tarn.util.Notification;
import tarn.util.NotificationCenter;
import tarn.util.Selector;
import tarn.util.Trestle;

class BridgeTest {
    @Test
    void valuesOfEveryKindCrossToNativeAndBack() {
        Object[] values = {
            "plain", "Zo\u00eb \ud83d\ude00", 42, 1L << 40, 2.5, new BigDecimal("1234.50"), true, false,
            new byte[] {0, 1, (byte) 0xff}, Instant.ofEpochSecond(1_700_000_000L, 123_456_000),
            Instant.ofEpochSecond(-5, 1000), new ImmutableVector("a", 1),
        };
        MutableHashtable table = new MutableHashtable();
        for (int i = 0; i < values.length; i++) table.put(i, values[i]);
        for (int i = 0; i < values.length; i++) {
            Object back = table.get(i);
            if (values[i] instanceof byte[]) assertArrayEquals((byte[]) values[i], (byte[]) back);
            else assertEquals(values[i], back, "value " + i);
        }
        assertEquals(List.of("x", 2), new ImmutableVector("x", 2).asList());
    }

    @Test
    void sixteenBitValuesAndExceptionsAsValues() {
        DecimalNumberHandler handler = new DecimalNumberHandler(0, (short) -3, false, false, false, false);
        assertEquals(-3, (short) handler.scale());
        GenericRecord ada = Staff.employee("Ada", 1);
        MutableVector value = new MutableVector("x".repeat(41));
        NativeException invalid = assertInstanceOf(NativeException.class, ada.validateValueForKey(value, "name"));
        assertEquals("Value for attribute 'name' exceeds maximum length of 40 characters", invalid.reason());
        value.setElementAt("Bo", 0);
        assertEquals(null, ada.validateValueForKey(value, "name"));
    }

    @Test
    void aNativeExceptionArrivesWithItsNameAndReason() {
        NativeException e = assertThrows(NativeException.class,
            () -> Qualifier.qualifierWithQualifierFormat("name = = 'x'", null));
        assertEquals("BXParseErrorException", e.name());
        assertTrue(e.reason().contains("name = = 'x'"), e.reason());
        assertEquals(8L, ((Number) e.userInfo().get("position")).longValue());
    }

    @Test
    void aNativeObjectKeepsOneJavaObjectWhileThatLives() {
        KeyValueQualifier inner = new KeyValueQualifier("salary > 10", null);
        NotQualifier not = new NotQualifier(inner);
        assertSame(inner, not.qualifier());
        assertSame(not.qualifier(), not.qualifier());
    }

    @Test
    void constructorsThatFailOrAreReplacedLeaveNoStrayAssociation() {
        // Only this test makes key-comparison qualifiers: each construction allocates one, which
        // must not stay associated.
        assertThrows(NativeException.class, () -> new KeyComparisonQualifier("name = = 1", null));
        NullPointerException nil = assertThrows(NullPointerException.class, () -> new KeyComparisonQualifier("  ", null));
        assertEquals("alloc or init returned nil", nil.getMessage());
        // A format that makes another kind of qualifier is refused, and leaves nothing associated.
        IllegalArgumentException wrongKind = assertThrows(IllegalArgumentException.class,
            () -> new KeyComparisonQualifier("name = 'Ada' and salary > 10", null));
        assertEquals("the format \"name = 'Ada' and salary > 10\" makes a MWAndQualifier, not a MWKeyComparisonQualifier",
                     wrongKind.getMessage());
        assertEquals(0, Trestle.associationCount("MWKeyComparisonQualifier"));
        // The initialiser answers the qualifier the format makes: the Java object stands for it alone.
        AndQualifier replaced = new AndQualifier("name = 'Ada' and salary > 10", null);
        assertTrue(replaced.evaluateWithObject(Staff.employee("Ada", 11)));
        AndQualifier and = new AndQualifier(new ImmutableVector(replaced));
        assertSame(replaced, ((ImmutableVector) and.qualifiers()).get(0));
    }

    static final class Unbound extends SortOrdering {
        Unbound() {
            super(UNBOUND);
        }
    }

    @Test
    void aReceiverWithoutNativeObjectThrowsNullPointerException() {
        NullPointerException e = assertThrows(NullPointerException.class, () -> new Unbound().key());
        assertEquals("tarn.mw.SortOrdering.key: the receiver has no native object", e.getMessage());
    }

    @Test
    void aClassWhoseNativeClassIsMissingFailsToInitialise() {
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> Class.forName("tarn.mw.DatabaseOperation"));
        assertEquals("Java class tarn.mw.DatabaseOperation stands for native class \"MWDatabaseOperation\", which this process does not have",
                     e.getMessage());
    }

    @Test
    void globalIdentifiersAndNotifications() {
        KeyGlobalID id = (KeyGlobalID) KeyGlobalID.globalIDWithEntityName("Employee", List.of(7, "x"));
        assertEquals("Employee", id.entityName());
        assertEquals(2, id.keyCount());
        assertEquals(new ImmutableVector(7, "x"), id.keyValues());
        assertFalse(id.isTemporary());
        KeyGlobalID same = (KeyGlobalID) KeyGlobalID.globalIDWithEntityName("Employee", List.of(7, "x"));
        assertTrue(id.equals(same));
        assertEquals(id.hashCode(), same.hashCode());
        assertTrue(new TemporaryGlobalID().isTemporary());

        Notification note = (Notification) Notification.notificationWithNameAndbjectAndUserInfo("Hired", id, Map.of("by", "Ada"));
        assertEquals("Hired", note.name());
        assertSame(id, note.object());
        assertEquals("Ada", ((tarn.util.ImmutableHashtable) note.userInfo()).get("by"));
    }

    public static final class Listener {
        final List<String> heard = new ArrayList<>();

        public void hired(Notification note) {
            heard.add(note.name() + " " + note.object());
        }
    }

    @Test
    void aJavaObserverHearsNativeNotificationsUntilItIsRemoved() {
        Listener listener = new Listener();
        NotificationCenter center = (NotificationCenter) NotificationCenter.defaultCenter();
        center.addObserver(listener, new Selector("hired:"), "Hired", null);
        center.postNotificationWithNameAndObject("Hired", "Ada");
        center.removeObserver(listener);
        center.postNotificationWithNameAndObject("Hired", "Bo");
        assertEquals(List.of("Hired Ada"), listener.heard);
    }

    // A Java subclass: native code that reads a key by name reaches the override, and super
    // reaches the native record.
    static final class Shouting extends GenericRecord {
        Shouting(String name) {
            super(null, Staff.employees, null);
            takeValueForKey(name, "name");
        }

        @Override
        public Object valueForKey(String key) {
            Object value = super.valueForKey(key);
            if ("fail".equals(value)) throw new IllegalStateException("no shouting today");
            return "name".equals(key) ? ((String) value).toUpperCase() : value;
        }
    }

    @Test
    void nativeCodeCallsTheOverrideOfAJavaSubclass() {
        Shouting ada = new Shouting("Ada");
        assertEquals("ADA", ada.valueForKey("name"));
        assertTrue(new KeyValueQualifier("name = 'ADA'", null).evaluateWithObject(ada));
        assertFalse(new KeyValueQualifier("name = 'Ada'", null).evaluateWithObject(ada));
        Object sorted = SortOrdering.sortedVectorUsingKeyOrderVector(List.of(new Shouting("bo"), ada, Staff.employee("Cy", 1)),
            List.of(SortOrdering.sortOrderingWithKey("name", new Selector("compareAscending:"))));
        assertSame(ada, ((ImmutableVector) sorted).get(0));
    }

    @Test
    void aJavaExceptionThrownIntoNativeCodeComesBackAsItself() {
        Shouting failing = new Shouting("fail");
        IllegalStateException e = assertThrows(IllegalStateException.class,
            () -> new KeyValueQualifier("name = 'x'", null).evaluateWithObject(failing));
        assertEquals("no shouting today", e.getMessage());
    }

    @Test
    void aMillionCollectedJavaObjectsFreeTheirNativeObjects() {
        long before = Trestle.associationCount();
        for (int i = 0; i < 1_000_000; i++) assertInstanceOf(TemporaryGlobalID.class, new TemporaryGlobalID());
        assertTrue(Trestle.awaitAssociationsAtMost(before + 1000, 120_000_000_000L),
                   "live associations: " + Trestle.associationCount());
    }
}
