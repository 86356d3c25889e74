package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;
import tarn.mw.CustomObject;
import tarn.mw.EditingContext;
import tarn.mw.FaultHandler;
import tarn.mw.KeyGlobalID;
import tarn.mw.AndQualifier;
import tarn.util.ImmutableVector;

/** Business objects written in Java: their accessors announce reads and changes to the graph. */
class CustomObjectTest {
    public static final class Clerk extends CustomObject {
        private String name;
        private Integer salary;

        Clerk() {
            super(null, Staff.clerks, null);
        }

        public String name() {
            willRead();
            return name;
        }

        public void setName(String value) {
            willChange();
            name = value;
        }

        public Integer salary() {
            willRead();
            return salary;
        }

        public void setSalary(Integer value) {
            willChange();
            salary = value;
        }

        // A key of its own, and every other key from the native implementation.
        @Override
        public Object valueForKey(String key) {
            return "title".equals(key) ? "Clerk " + name() : super.valueForKey(key);
        }
    }

    @Test
    void nativeCodeReachesTheJavaAccessorsAndTheContextRecordsTheirChanges() {
        EditingContext context = new EditingContext();
        Clerk ada = new Clerk();
        ada.setName("Ada");
        ada.setSalary(10);
        context.insertObject(ada);
        context.processRecentChanges();
        assertEquals(List.of(ada), ((ImmutableVector) context.insertedObjects()).asList());

        assertEquals("Ada", ada.valueForKey("name"));
        assertEquals("Clerk Ada", ada.valueForKey("title"));
        assertTrue(new AndQualifier("name = 'Ada' and salary > 5", null).evaluateWithObject(ada));

        ada.takeValueForKey("Bo", "name");
        assertEquals("Bo", ada.name());
        context.processRecentChanges();
        context.undo();
        assertEquals("Ada", ada.name());
        context.redo();
        assertEquals("Bo", ada.name());
    }

    @Test
    void aFaultArrivesAsItsJavaClassAndFiresOnFirstUseFromJava() {
        EditingContext parent = new EditingContext();
        Clerk ada = new Clerk();
        ada.setName("Ada");
        ada.setSalary(12);
        Object id = KeyGlobalID.globalIDWithEntityName("Clerk", List.of(1));
        parent.recordObject(ada, id);

        // A nested context makes its copy (natively, of the Java class) a fault, which its handler
        // fills from the parent when Java first uses it.
        EditingContext child = new EditingContext(parent);
        Clerk copy = assertInstanceOf(Clerk.class, child.faultForGlobalID(id, child));
        assertNotSame(ada, copy);
        assertTrue(FaultHandler.isFault(copy));
        assertEquals("Clerk Ada", copy.valueForKey("title"));  // the override, through the Java accessor
        assertFalse(FaultHandler.isFault(copy));
        assertEquals(12, copy.salary());
        assertEquals("Ada", copy.valueForKey("name"));  // the inherited valueForKey, reaching the accessor
    }
}
