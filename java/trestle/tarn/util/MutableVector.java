package tarn.util;

/** A native mutable array. */
public class MutableVector extends ImmutableVector {
    public MutableVector(Object... elements) {
        super(NativeObject.UNBOUND);
        initWithObjects(elements, true);
    }

    protected MutableVector(NativeObject.Unbound unbound) {
        super(unbound);
    }

    public native void addElement(Object element);

    public native void setElementAt(Object element, int index);

    public native void removeElementAt(int index);

    public native void removeAllElements();
}
