package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Instant;
import java.util.Map;
import org.junit.jupiter.api.Test;
import tarn.mw.NullValue;
import tarn.util.AttributedString;
import tarn.util.DateFormatter;
import tarn.util.ImmutableHashtable;
import tarn.util.MutableVector;
import tarn.util.NativeException;

class FormatterTest {
    private final DateFormatter days = new DateFormatter("%Y-%m-%d", false);

    @Test
    void parsingAnswersTheValueOrTheErrorThroughArrays() {
        MutableVector value = new MutableVector("stale");
        MutableVector error = new MutableVector("stale");
        assertTrue(days.getObjectValueForString(value, "2024-02-29", error));
        assertInstanceOf(Instant.class, value.get(0));
        assertEquals(0, error.size());

        assertFalse(days.getObjectValueForString(value, "no date", error));
        assertEquals(0, value.size());
        assertInstanceOf(String.class, error.get(0));

        // Blank text is a success without a value: the array holds the null value, never nil.
        assertTrue(days.getObjectValueForString(value, "  ", error));
        assertSame(NullValue.nullValue(), value.get(0));
        assertThrows(NativeException.class, () -> days.getObjectValueForString(null, "2024-02-29", error));
    }

    @Test
    void attributedStringsCarryTheirAttributes() {
        AttributedString plain = new AttributedString("net");
        AttributedString copy = new AttributedString(plain);
        assertEquals("net", copy.string());
        assertEquals(3, copy.length());
        assertTrue(copy.isEqualToAttributedString(plain));

        ImmutableHashtable bold = new ImmutableHashtable(Map.of("weight", "bold"));
        AttributedString shown = (AttributedString) days.attributedStringForObjectValue(Instant.parse("2024-02-29T12:00:00Z"), bold);
        assertEquals("2024-02-29", shown.string());
        assertFalse(shown.isEqualToAttributedString(new AttributedString("2024-02-29")));
        assertThrows(NativeException.class, () -> new AttributedString((String) null));
    }
}
