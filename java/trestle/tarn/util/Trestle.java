package tarn.util;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The bridge run time's Java side: loads the native libraries, and answers the native side's
 * questions about Java classes and collections.
 */
public final class Trestle {
    private static final Set<String> loaded = new HashSet<>();

    static {
        System.loadLibrary("Trestle");
    }

    private Trestle() {}

    /**
     * Loads the bridge, through this class's initialisation. (The bridge's library initialises
     * its Java classes while it loads, so their initialisers call none of its natives.)
     */
    static void ensureLoaded() {}

    /** Loads a binding library (MWAccessJava, MWControlJava) once; its initialisation runs then. */
    public static synchronized void loadLibrary(String name) {
        if (loaded.add(name)) System.loadLibrary(name);
    }

    /**
     * Fails the initialisation of a bound Java class whose native class is not in this process,
     * with an error naming both.
     */
    public static native void requireHostClass(String jvmClassName);

    /**
     * Whether this process has the native class named and, for an operation, whether the class
     * answers it (a class operation when {@code classOperation}); for tests that check what the
     * bound classes reach.
     */
    public static native boolean reaches(String nativeClassName, String operation, boolean classOperation);

    /** The number of Java objects now associated with native objects. */
    public static native long associationCount();

    /** The number of Java objects now associated with native objects of the native class named. */
    public static native long associationCount(String nativeClassName);

    /**
     * Collects garbage until at most {@code atMost} Java objects are associated with native objects
     * or {@code timeoutNanos} have passed, and answers whether the count came down that far. The
     * cleaner releases native objects on its own thread; a collection is requested only when it
     * has run dry, since each one holds it up.
     */
    public static boolean awaitAssociationsAtMost(long atMost, long timeoutNanos) {
        long deadline = System.nanoTime() + timeoutNanos;
        long seen = Long.MAX_VALUE;
        for (long last = System.nanoTime(); associationCount() > atMost;) {
            long now = associationCount();
            if (now < seen) {
                seen = now;
                last = System.nanoTime();
            } else if (System.nanoTime() - last > 200_000_000L) {
                System.gc();
                last = System.nanoTime();
            }
            if (System.nanoTime() > deadline) return false;
            Thread.yield();
        }
        return true;
    }

    // The methods that a made native class forwards to Java: every public instance method that
    // `cls` and its superclasses below `bound` declare, as name and JNI descriptor pairs.
    static String[] methodsBelow(Class<?> cls, Class<?> bound) {
        List<String> methods = new ArrayList<>();
        Set<String> seen = new HashSet<>();
        for (Class<?> c = cls; c != null && c != bound && c != Object.class; c = c.getSuperclass()) {
            for (Method m : c.getDeclaredMethods()) {
                int modifiers = m.getModifiers();
                if (!Modifier.isPublic(modifiers) || Modifier.isStatic(modifiers) || m.isSynthetic()) continue;
                String descriptor = descriptor(m);
                if (seen.add(m.getName() + descriptor)) {
                    methods.add(m.getName());
                    methods.add(descriptor);
                }
            }
        }
        return methods.toArray(new String[0]);
    }

    private static String descriptor(Method m) {
        StringBuilder text = new StringBuilder("(");
        for (Class<?> p : m.getParameterTypes()) text.append(typeDescriptor(p));
        return text.append(')').append(typeDescriptor(m.getReturnType())).toString();
    }

    private static String typeDescriptor(Class<?> type) {
        if (type.isArray()) return type.getName().replace('.', '/');
        if (type == void.class) return "V";
        if (type == boolean.class) return "Z";
        if (type == byte.class) return "B";
        if (type == char.class) return "C";
        if (type == short.class) return "S";
        if (type == int.class) return "I";
        if (type == long.class) return "J";
        if (type == float.class) return "F";
        if (type == double.class) return "D";
        return "L" + type.getName().replace('.', '/') + ";";
    }

    // A Java object that is no peer holds its native proxy until it is collected.
    static void trackProxy(Object object, long proxy, int hash) {
        NativeObject.cleaner.register(object, () -> releaseProxy(proxy, hash));
    }

    private static native void releaseProxy(long proxy, int hash);

    // A map's entries as keys and values in turn, for a native copy.
    static Object[] flatten(Map<?, ?> map) {
        Object[] entries = new Object[map.size() * 2];
        int i = 0;
        for (Map.Entry<?, ?> e : map.entrySet()) {
            entries[i++] = e.getKey();
            entries[i++] = e.getValue();
        }
        return entries;
    }
}
