package tarn.util;

import java.util.AbstractList;
import java.util.Iterator;
import java.util.List;

/** A native array. Elements are converted as native results are (strings, numbers, peers). */
public class ImmutableVector extends NativeObject implements Iterable<Object> {
    /** A new native array holding the elements in order (null elements are refused natively). */
    public ImmutableVector(Object... elements) {
        initWithObjects(elements, false);
    }

    // Made by the bridge for a native array handed to Java.
    protected ImmutableVector(NativeObject.Unbound unbound) {
        super(unbound);
    }

    protected native void initWithObjects(Object[] elements, boolean mutable);

    public native int size();

    public native Object get(int index);

    public native boolean contains(Object element);

    public native int indexOf(Object element);

    @Override
    public native boolean equals(Object other);

    @Override
    public native int hashCode();

    /** A view of this array as a java.util.List. */
    public List<Object> asList() {
        return new AbstractList<>() {
            @Override
            public Object get(int index) {
                return ImmutableVector.this.get(index);
            }

            @Override
            public int size() {
                return ImmutableVector.this.size();
            }
        };
    }

    @Override
    public Iterator<Object> iterator() {
        return asList().iterator();
    }
}
