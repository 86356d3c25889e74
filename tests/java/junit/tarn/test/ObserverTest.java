package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import tarn.mw.EditingContext;
import tarn.mw.GenericRecord;
import tarn.mw.ObserverCenter;
import tarn.util.ImmutableVector;
import tarn.util.NativeException;

/** Change observers in Java, and Java methods that native code reaches by operation name. */
class ObserverTest {
    public static final class Watcher {
        final List<Object> changed = new ArrayList<>();

        public void objectWillChange(Object object) {
            changed.add(object);
        }
    }

    @Test
    void javaObserversHearOfChangesUnlessSuppressed() {
        GenericRecord ada = Staff.employee("Ada", 1);
        Watcher watcher = new Watcher();
        ObserverCenter.addObserver(watcher, ada);
        assertEquals(List.of(watcher), ((ImmutableVector) ObserverCenter.observersForObject(ada)).asList());
        ada.takeValueForKey("Bo", "name");
        ObserverCenter.suppressObserverNotification();
        try {
            assertEquals(1, ObserverCenter.observerNotificationSuppressCount());
            ada.takeValueForKey("Cy", "name");
        } finally {
            ObserverCenter.enableObserverNotification();
        }
        ObserverCenter.notifyObserversObjectWillChange(ada);
        assertEquals(List.of(ada, ada), watcher.changed);
        ObserverCenter.removeObserver(watcher, ada);
        ada.takeValueForKey("Di", "name");
        assertEquals(2, watcher.changed.size());
        assertThrows(NativeException.class, ObserverCenter::enableObserverNotification);
    }

    // A class method's Java name (the model group's setClassDelegate for setDelegate:) names no
    // method of an object: this record's own setDelegate is what native code reaches.
    public static final class Delegating extends GenericRecord {
        Object delegate;
        Object classDelegate;

        Delegating() {
            super(null, Staff.employees, null);
        }

        public void setDelegate(Object delegate) {
            this.delegate = delegate;
        }

        public void setClassDelegate(Object delegate) {
            this.classDelegate = delegate;
        }
    }

    @Test
    void anObjectsSetDelegateIsReachedByName() {
        Delegating record = new Delegating();
        record.takeValueForKey("the delegate", "delegate");
        assertEquals("the delegate", record.delegate);
        assertEquals(null, record.classDelegate);
    }

    @Test
    void editingContextsSettingsOfTheClass() {
        assertTrue(EditingContext.instancesRetainRegisteredObjects());
        EditingContext.setInstancesRetainRegisteredObjects(true);
        assertThrows(NativeException.class, () -> EditingContext.setInstancesRetainRegisteredObjects(false));
        assertFalse(EditingContext.usesContextRelativeEncoding());
        EditingContext substitute = new EditingContext();
        EditingContext.setSubstitutionEditingContext(substitute);
        assertSame(substitute, EditingContext.substitutionEditingContext());
        EditingContext.setSubstitutionEditingContext(null);
    }
}
