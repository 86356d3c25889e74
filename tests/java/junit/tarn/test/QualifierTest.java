package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import tarn.mw.AndQualifier;
import tarn.mw.FetchSpecification;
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
    void fetchSpecificationsHoldWhatTheyAreMadeWith() {
        Qualifier qualifier = (Qualifier) Qualifier.qualifierWithQualifierFormat("salary > 10", null);
        ImmutableVector orderings = new ImmutableVector(new SortOrdering("name", new Selector("compareAscending:")));
        FetchSpecification full = new FetchSpecification("Employee", qualifier, orderings, true, false,
                                                         new ImmutableHashtable(Map.of("limit", 5)));
        assertEquals("Employee", full.entityName());
        assertSame(qualifier, full.qualifier());
        assertEquals(orderings, full.sortOrderings());
        assertTrue(full.usesDistinct());
        assertFalse(full.isDeep());
        assertEquals(5, ((ImmutableHashtable) full.hints()).get("limit"));
        full.setIsDeep(true);
        assertTrue(full.isDeep());

        FetchSpecification named = new FetchSpecification("Employee", qualifier, orderings);
        assertSame(qualifier, named.qualifier());
        assertTrue(named.isDeep());
        assertFalse(named.usesDistinct());
    }

    // A Java object that native key-value access reads through the mapping table: its hashCode
    // answers the operation "hash".
    public static final class Fixed {
        @Override
        public int hashCode() {
            return 5;
        }
    }

    @Test
    void nativeCodeReachesJavaMethodsThroughTheMappingTable() {
        assertTrue(new KeyValueQualifier("hash = 5", null).evaluateWithObject(new Fixed()));
        assertFalse(new KeyValueQualifier("hash = 6", null).evaluateWithObject(new Fixed()));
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
