package tarn.util;

import java.util.Map;

/** A native mutable dictionary. */
public class MutableHashtable extends ImmutableHashtable {
    public MutableHashtable() {
        this(Map.of());
    }

    public MutableHashtable(Map<?, ?> entries) {
        super(NativeObject.UNBOUND);
        initWithEntries(Trestle.flatten(entries), true);
    }

    protected MutableHashtable(NativeObject.Unbound unbound) {
        super(unbound);
    }

    public native void put(Object key, Object value);

    public native void remove(Object key);
}
