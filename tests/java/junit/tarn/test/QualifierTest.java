package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import tarn.mw.AndQualifier;
import tarn.mw.GenericRecord;
import tarn.mw.KeyValueQualifier;
import tarn.mw.Qualifier;
import tarn.mw.SortOrdering;
import tarn.util.ImmutableHashtable;
import tarn.util.ImmutableVector;
import tarn.util.Selector;

class QualifierTest {
    @Test
    void qualifiersFromFormatTextEvaluateOnRecordsAndDictionaries() {
        Object parsed = Qualifier.qualifierWithQualifierFormat("salary > %d and name like %@", List.of(5000, "A*"));
        AndQualifier qualifier = assertInstanceOf(AndQualifier.class, parsed);
        Object[][] cases = {
            {Staff.employee("Ada", 9000), true},
            {Staff.employee("Bob", 9000), false},
            {Staff.employee("Alan", 100), false},
            {new ImmutableHashtable(Map.of("name", "Ann", "salary", 6000)), true},
            {new ImmutableHashtable(Map.of("name", "Ann")), false},
        };
        for (Object[] c : cases) {
            assertEquals(c[1], qualifier.evaluateWithObject(c[0]), c[0].toString());
            Object filtered = Qualifier.filteredVectorWithQualifier(List.of(c[0]), qualifier);
            assertEquals((Boolean) c[1] ? 1 : 0, ((ImmutableVector) filtered).size(), c[0].toString());
        }
    }

    @Test
    void aConstructorReplacedByItsInitialiserStandsForTheParsedQualifier() {
        KeyValueQualifier qualifier = new KeyValueQualifier("name = 'Ada'", null);
        assertEquals("name", qualifier.key());
        assertEquals(new Selector("isEqualTo:"), qualifier.selector());
        assertTrue(qualifier.evaluateWithObject(Staff.employee("Ada", 1)));
        assertFalse(qualifier.evaluateWithObject(Staff.employee("Bob", 1)));
    }

    @Test
    void sortOrderingsSortRecords() {
        ImmutableVector records = new ImmutableVector(Staff.employee("Cy", 3), Staff.employee("Ada", 1), Staff.employee("Bo", 2));
        Object orderings = List.of(SortOrdering.sortOrderingWithKey("name", new Selector("compareAscending:")));
        ImmutableVector sorted = (ImmutableVector) SortOrdering.sortedVectorUsingKeyOrderVector(records, orderings);
        StringBuilder names = new StringBuilder();
        for (Object r : sorted) names.append(((GenericRecord) r).valueForKey("name")).append(' ');
        assertEquals("Ada Bo Cy ", names.toString());
    }
}
