package tarn.util;

import java.lang.ref.Cleaner;

/**
 * A Java object that stands for a native object. Its peer field holds the native object's
 * address; the native object lives as long as this object and is released after it is collected.
 */
public class NativeObject {
    static final Cleaner cleaner = Cleaner.create();

    // Native classes per Java class: the bound native class, or the one made for a Java subclass.
    private static final ClassValue<Long> hostClasses = new ClassValue<>() {
        @Override
        protected Long computeValue(Class<?> type) {
            return defineHostClass(type);
        }
    };

    static {
        Trestle.ensureLoaded();
    }

    private long nativePeer;
    private Release release;

    /** For the generated constructors, which then call their native initialiser. */
    protected NativeObject() {}

    /** For the constructor chains of bound classes, which need no work of their own. */
    protected NativeObject(Unbound unbound) {}

    /** The argument of the constructors that make no native object. */
    protected static final class Unbound {
        private Unbound() {}
    }

    protected static final Unbound UNBOUND = new Unbound();

    @Override
    public String toString() {
        return nativePeer == 0 ? getClass().getName() + " without native object" : description(nativePeer);
    }

    private static native String description(long peer);

    private static native long defineHostClass(Class<?> type);

    private static native void release(long peer, long weak);

    // Called by the native side.
    static long hostClassOf(Class<?> type) {
        return hostClasses.get(type);
    }

    static void associate(NativeObject object, long peer, long weak) {
        object.nativePeer = peer;
        object.release = new Release(peer, weak);
        cleaner.register(object, object.release);
    }

    // Answers the weak reference of the association that ends, or 0 when there was none.
    static long dissociate(NativeObject object) {
        Release release = object.release;
        object.nativePeer = 0;
        object.release = null;
        if (release == null) return 0;
        release.peer = 0;
        return release.weak;
    }

    // Releases the native object once the Java object is gone; holds no reference to it.
    private static final class Release implements Runnable {
        volatile long peer;
        final long weak;

        Release(long peer, long weak) {
            this.peer = peer;
            this.weak = weak;
        }

        @Override
        public void run() {
            long p = peer;
            if (p != 0) release(p, weak);
        }
    }
}
