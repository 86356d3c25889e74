package tarn.util;

/** Stands for a native archiver or unarchiver, which archivable classes encode into and decode from. */
public abstract class Coder extends NativeObject {
    protected Coder() {}

    protected Coder(NativeObject.Unbound unbound) {
        super(unbound);
    }
}
