package tarn.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.Reference;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import tarn.mw.CustomObject;
import tarn.mw.KeyValueArchiver;
import tarn.mw.KeyValueUnarchiver;
import tarn.util.ImmutableHashtable;
import tarn.util.ImmutableVector;
import tarn.util.NativeException;

/** Key-value archiving of Java custom objects: the archiver and unarchiver reach their Java methods. */
class ArchivingTest {
    /** A part of an assembly: its own entries, its parts, and a reference to the assembly it is in. */
    public static final class Part extends CustomObject {
        String name;
        int quantity;
        boolean spare;
        List<Part> parts = new ArrayList<>();
        Part assembly;
        int awakened;

        Part(String name, int quantity, boolean spare, Part... parts) {
            super(null, null, null);
            this.name = name;
            this.quantity = quantity;
            this.spare = spare;
            for (Part p : parts) {
                p.assembly = this;
                this.parts.add(p);
            }
        }

        public void encodeWithKeyValueArchiver(KeyValueArchiver archiver) {
            archiver.encodeObject(name, "name");
            archiver.encodeInt(quantity, "quantity");
            archiver.encodeBool(spare, "spare");
            archiver.encodeObject(parts, "parts");
            archiver.encodeReferenceToObject(assembly, "assembly");
        }

        public Object initWithKeyValueUnarchiver(KeyValueUnarchiver unarchiver) {
            name = (String) unarchiver.decodeObjectForKey("name");
            ((Catalogue) unarchiver.delegate()).parts.put(name, this);
            quantity = unarchiver.decodeIntForKey("quantity");
            spare = unarchiver.decodeBoolForKey("spare");
            assembly = (Part) unarchiver.decodeObjectReferenceForKey("assembly");
            parts = new ArrayList<>();
            for (Object p : (ImmutableVector) unarchiver.decodeObjectForKey("parts")) parts.add((Part) p);
            return this;
        }

        public void awakeFromKeyValueUnarchiver(KeyValueUnarchiver unarchiver) {
            awakened++;
        }
    }

    /** Stands for an assembly by its name in the archive, and finds it again when reading. */
    public static final class Catalogue {
        final Map<String, Part> parts = new HashMap<>();

        public Object referenceToEncodeForObject(KeyValueArchiver archiver, Object object) {
            return ((Part) object).name;
        }

        public Object objectForReference(KeyValueUnarchiver unarchiver, Object reference) {
            return parts.get(reference);
        }
    }

    /** A custom object that does not say how it is archived. */
    public static final class Unarchivable extends CustomObject {
        Unarchivable() {
            super(null, null, null);
        }
    }

    @Test
    void aGraphOfJavaCustomObjectsIsArchivedAndReadBackThroughTheirMethods() {
        Part bolt = new Part("bolt", 4, true);
        Part wheel = new Part("wheel", 2, false, bolt);
        Part frame = new Part("frame", 1, false);
        Part bicycle = new Part("bicycle", 1, false, frame, wheel);

        KeyValueArchiver archiver = new KeyValueArchiver();
        Catalogue writing = new Catalogue();  // delegates are held weakly
        archiver.setDelegate(writing);
        archiver.encodeObject(bicycle, "root");
        Reference.reachabilityFence(writing);
        ImmutableHashtable archive = (ImmutableHashtable) archiver.dictionary();
        assertEquals(Part.class.getName(), ((ImmutableHashtable) archive.get("root")).get("class"));

        KeyValueUnarchiver unarchiver = new KeyValueUnarchiver(archive);
        Catalogue catalogue = new Catalogue();
        unarchiver.setDelegate(catalogue);
        Part read = assertInstanceOf(Part.class, unarchiver.decodeObjectForKey("root"));
        unarchiver.finishInitializationOfObjects();
        unarchiver.awakeObjects();

        assertNotSame(bicycle, read);
        assertEquals("bicycle", read.name);
        assertEquals(List.of("frame", "wheel"), read.parts.stream().map(p -> p.name).toList());
        Part readWheel = read.parts.get(1);
        assertEquals(2, readWheel.quantity);
        Part readBolt = readWheel.parts.get(0);
        assertEquals(4, readBolt.quantity);
        assertTrue(readBolt.spare);
        assertSame(readWheel, readBolt.assembly);  // the reference, resolved by the delegate
        assertSame(read, readWheel.assembly);
        for (Part p : catalogue.parts.values()) assertEquals(1, p.awakened, p.name);
        assertEquals(4, catalogue.parts.size());
    }

    @Test
    void aCustomObjectWithoutArchivingMethodsIsRefusedByName() {
        KeyValueArchiver archiver = new KeyValueArchiver();
        NativeException refused = assertThrows(NativeException.class, () -> archiver.encodeObject(new Unarchivable(), "root"));
        assertTrue(refused.reason().contains("has no operation \"encodeWithKeyValueArchiver:\""), refused.reason());
    }
}
