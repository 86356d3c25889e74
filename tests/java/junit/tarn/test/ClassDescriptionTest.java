package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Map;
import java.util.Set;
import org.junit.jupiter.api.Test;
import tarn.mw.ClassDescription;
import tarn.mw.GenericRecord;
import tarn.util.ImmutableHashtable;
import tarn.util.ImmutableVector;
import tarn.util.MutableHashtable;
import tarn.util.NativeException;

/** What class descriptions answer, and what records answer through theirs. */
class ClassDescriptionTest {
    @Test
    void exceptionHelpersMakeAndCombineValidationFailures() {
        NativeException tooLong = (NativeException) ClassDescription.validationExceptionWithReason("too long");
        assertEquals("MWValidationException", tooLong.name());
        assertEquals("too long", tooLong.reason());
        NativeException tooShort = (NativeException) ClassDescription.validationExceptionWithReason("too short");
        NativeException missing = (NativeException) ClassDescription.validationExceptionWithReason("missing");

        NativeException one = (NativeException) ClassDescription.aggregateExceptionWithExceptions(List.of(tooLong));
        assertEquals("too long", one.reason());
        assertNull(one.userInfo());
        NativeException all = (NativeException) ClassDescription.aggregateExceptionWithExceptions(List.of(tooLong, tooShort, missing));
        assertEquals("too long", all.reason());
        ImmutableVector additional = (ImmutableVector) all.userInfo().get("MWAdditionalExceptionsKey");
        assertEquals(List.of("too long", "too short", "missing"),
                     additional.asList().stream().map(e -> ((NativeException) e).reason()).toList());
        assertThrows(NativeException.class, () -> ClassDescription.aggregateExceptionWithExceptions(List.of()));

        NativeException first = (NativeException) ClassDescription.exceptionAddingEntriesToUserInfo(tooLong, Map.of("key", "name"));
        NativeException second = (NativeException) ClassDescription.exceptionAddingEntriesToUserInfo(first, Map.of("key", "salary", "n", 2));
        assertEquals(List.of("salary", 2, 2), List.of(second.userInfo().get("key"), second.userInfo().get("n"), second.userInfo().size()));
        assertEquals(List.of("name", 1), List.of(first.userInfo().get("key"), first.userInfo().size()));
    }

    @Test
    void recordsAnswerWhatTheirClassDescriptionKnows() {
        GenericRecord ada = Staff.employee("Ada", 1);
        assertEquals("Employee", ada.entityName());
        assertEquals(Set.of("name", "salary"), Set.copyOf(((ImmutableVector) ada.attributeKeys()).asList()));
        assertEquals(List.of(), ((ImmutableVector) ada.toManyRelationshipKeys()).asList());
        String shown = ada.userPresentableDescription();
        assertTrue(shown.contains("name = Ada") && shown.contains("salary = 1"), shown);
        assertEquals("Salary", Staff.employees.displayNameForKey("salary"));
        assertNull(ada.validateForSave());

        ImmutableHashtable before = (ImmutableHashtable) ada.snapshot();
        ada.takeValueForKey("Bo", "name");
        ada.updateFromSnapshot(before);
        assertEquals("Ada", ada.valueForKey("name"));
        MutableHashtable unknown = new MutableHashtable();
        unknown.put("nickname", "A");
        assertThrows(NativeException.class, () -> ada.updateFromSnapshot(unknown));
        assertTrue(ada.mwShallowDescription().contains("Employee"));
    }
}
