package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.function.BooleanSupplier;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import tarn.mw.EditingContext;
import tarn.mw.KeyGlobalID;
import tarn.util.ImmutableVector;
import tarn.util.MutableVector;

/**
 * Java custom objects that only native code keeps: their Java objects, fields and all, live as
 * long as native code keeps them, and no longer.
 */
class JavaStateTest {
    private static final int COUNT = 1000;

    // Collects garbage until `done`, in a bounded number of rounds; the cleaner releases native
    // objects on its own thread between them.
    private static boolean collectUntil(BooleanSupplier done) {
        for (int round = 0; round < 50 && !done.getAsBoolean(); round++) System.gc();
        return done.getAsBoolean();
    }

    private static CustomObjectTest.Clerk clerk(String name) {
        CustomObjectTest.Clerk clerk = new CustomObjectTest.Clerk();
        clerk.setName(name);
        return clerk;
    }

    // Hands clerks to `keep` and drops every Java reference to them but the weak ones answered.
    private static List<WeakReference<Object>> keepOnlyNatively(Consumer<Object> keep) {
        List<WeakReference<Object>> kept = new ArrayList<>();
        for (int i = 0; i < COUNT; i++) {
            CustomObjectTest.Clerk clerk = clerk("clerk " + i);
            keep.accept(clerk);
            kept.add(new WeakReference<>(clerk));
        }
        return kept;
    }

    // A clerk that nothing keeps: its collection shows that collections ran.
    private static WeakReference<Object> canary() {
        return new WeakReference<>(clerk("canary"));
    }

    // Fails unless every clerk's name is among those of `clerks`.
    private static void assertNoNameLost(Object clerks) {
        Set<String> lost = new HashSet<>();
        for (int i = 0; i < COUNT; i++) lost.add("clerk " + i);
        for (Object clerk : (ImmutableVector) clerks) lost.remove(((CustomObjectTest.Clerk) clerk).name());
        assertEquals(0, lost.size(), lost.size() + " of " + COUNT + " names lost");
    }

    @Test
    void javaObjectsKeptOnlyInANativeVectorKeepTheirFields() {
        MutableVector vector = new MutableVector();
        keepOnlyNatively(vector::addElement);
        WeakReference<Object> canary = canary();
        assertTrue(collectUntil(() -> canary.get() == null), "the canary was never collected");
        assertNoNameLost(vector);
    }

    @Test
    void javaObjectsKeptOnlyByAnEditingContextKeepTheirFields() {
        EditingContext context = new EditingContext();
        keepOnlyNatively(context::insertObject);
        context.processRecentChanges();
        WeakReference<Object> canary = canary();
        assertTrue(collectUntil(() -> canary.get() == null), "the canary was never collected");
        assertNoNameLost(context.registeredObjects());
        assertNoNameLost(context.insertedObjects());
    }

    // Fires each fault from Java, and keeps nothing of it.
    private static void fireFaults(EditingContext context, List<Object> ids) {
        for (Object id : ids) ((CustomObjectTest.Clerk) context.faultForGlobalID(id, context)).name();
    }

    @Test
    void firedFaultsKeptOnlyByTheirEditingContextKeepTheirFields() {
        EditingContext parent = new EditingContext();
        List<Object> ids = new ArrayList<>();
        for (int i = 0; i < COUNT; i++) {
            ids.add(KeyGlobalID.globalIDWithEntityName("Clerk", List.of(i)));
            parent.recordObject(clerk("clerk " + i), ids.get(i));
        }
        EditingContext child = new EditingContext(parent);
        fireFaults(child, ids);
        WeakReference<Object> canary = canary();
        assertTrue(collectUntil(() -> canary.get() == null), "the canary was never collected");
        MutableVector copies = new MutableVector();
        for (Object id : ids) copies.addElement(child.objectForGlobalID(id));
        assertNoNameLost(copies);
    }

    private static List<WeakReference<Object>> keptInAVectorThatGoes() {
        return keepOnlyNatively(new MutableVector()::addElement);
    }

    private static List<WeakReference<Object>> keptByAnEditingContextThatGoes() {
        return keepOnlyNatively(new EditingContext()::insertObject);
    }

    // Once native code lets them go, by removing them or by going itself, the Java objects can be
    // collected.
    @Test
    void javaObjectsThatNativeCodeLetsGoAreCollected() {
        MutableVector emptied = new MutableVector();
        List<WeakReference<Object>> clerks = new ArrayList<>(keepOnlyNatively(emptied::addElement));
        emptied.removeAllElements();
        clerks.addAll(keptInAVectorThatGoes());
        clerks.addAll(keptByAnEditingContextThatGoes());
        assertTrue(collectUntil(() -> clerks.stream().allMatch(clerk -> clerk.get() == null)),
                   clerks.stream().filter(clerk -> clerk.get() != null).count() + " clerks still live");
    }
}
