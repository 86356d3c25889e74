package tarn.util;

/** The name of a native operation, in keyword form ("takeValue:forKey:"). */
public final class Selector {
    private final String name;

    public Selector(String name) {
        if (name == null) throw new NullPointerException("a selector needs a name");
        this.name = name;
    }

    public String name() {
        return name;
    }

    @Override
    public boolean equals(Object other) {
        return other instanceof Selector && ((Selector) other).name.equals(name);
    }

    @Override
    public int hashCode() {
        return name.hashCode();
    }

    @Override
    public String toString() {
        return name;
    }
}
