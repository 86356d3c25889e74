package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.lang.ref.WeakReference;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import tarn.mw.KeyValueQualifier;
import tarn.util.ImmutableVector;
import tarn.util.MutableHashtable;
import tarn.util.NativeObject;

/** The kind of array a Java list becomes, and the association of a native object with its peer. */
class CrossingTest {
    @Test
    void aJavaListArrivesAsAnImmutableArray() {
        MutableHashtable table = new MutableHashtable();
        table.put("list", new ArrayList<Object>(List.of("b", 2)));
        Object back = table.get("list");
        assertEquals(ImmutableVector.class, back.getClass());
        assertEquals(List.of("b", 2), ((ImmutableVector) back).asList());
    }

    @Test
    void releasingAnOlderPeerKeepsTheNewerPeersAssociation() throws ReflectiveOperationException {
        MutableHashtable table = new MutableHashtable();
        KeyValueQualifier older = new KeyValueQualifier("salary > 10", null);
        table.put("q", older);
        // The older peer's release is taken from its cleaner, to run once a newer peer exists
        // (the cleaner's own thread could run it at any time).
        Field releaseField = NativeObject.class.getDeclaredField("release");
        releaseField.setAccessible(true);
        Object release = releaseField.get(older);
        Field peerField = release.getClass().getDeclaredField("peer");
        Field weakField = release.getClass().getDeclaredField("weak");
        peerField.setAccessible(true);
        weakField.setAccessible(true);
        long peer = peerField.getLong(release);
        long weak = weakField.getLong(release);
        peerField.setLong(release, 0);
        WeakReference<Object> collected = new WeakReference<>(older);
        older = null;
        release = null;
        for (int i = 0; i < 100 && collected.get() != null; i++) System.gc();
        assertNull(collected.get());

        // The newer peer is still the qualifier's: had the older release ended its association,
        // the table would answer yet another Java object. (Counting the class's associations
        // cannot tell: the cleaner may meanwhile release other tests' collected qualifiers.)
        Object newer = table.get("q");
        Method releasePeer = NativeObject.class.getDeclaredMethod("release", long.class, long.class);
        releasePeer.setAccessible(true);
        releasePeer.invoke(null, peer, weak);
        assertSame(newer, table.get("q"));
    }
}
