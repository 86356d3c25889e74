package tarn.util;

/**
 * A native exception in Java: its name (BXInvalidArgumentException, ...), its reason and its
 * user info. Thrown by native methods whose operation raised; thrown by Java code into native
 * code, it arrives there as the native exception it stands for.
 */
public class NativeException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final transient long nativePeer;
    private final String name;
    private final String reason;

    /** A new native exception with a name and a reason and no user info. */
    public NativeException(String name, String reason) {
        this(name, reason, 0);
    }

    // Called by the native side with a native exception it keeps a reference to.
    private NativeException(String name, String reason, long peer) {
        super(name + ": " + reason);
        this.name = name;
        this.reason = reason;
        this.nativePeer = peer != 0 ? peer : create(name, reason);
        long held = this.nativePeer;
        NativeObject.cleaner.register(this, () -> release(held));
    }

    public String name() {
        return name;
    }

    public String reason() {
        return reason;
    }

    /** The user info dictionary, or null. */
    public ImmutableHashtable userInfo() {
        return userInfo(nativePeer);
    }

    private static native long create(String name, String reason);

    private static native ImmutableHashtable userInfo(long peer);

    private static native void release(long peer);
}
