package tarn.util;

import java.util.Map;

/** A native dictionary. Keys and values are converted as native results are. */
public class ImmutableHashtable extends NativeObject {
    /** A new native dictionary holding the entries of a Java map (null keys and values refused). */
    public ImmutableHashtable(Map<?, ?> entries) {
        initWithEntries(Trestle.flatten(entries), false);
    }

    protected ImmutableHashtable(NativeObject.Unbound unbound) {
        super(unbound);
    }

    protected native void initWithEntries(Object[] keysAndValues, boolean mutable);

    public native int size();

    /** The value for the key, or null. */
    public native Object get(Object key);

    public native boolean containsKey(Object key);

    /** The keys, in the dictionary's order. */
    public native ImmutableVector keys();

    @Override
    public native boolean equals(Object other);

    @Override
    public native int hashCode();
}
