package tarn.probe;

import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import tarn.util.MutableVector;

/**
 * Calls every public constructor and method of one class of tarn.jar with nulls, empty, huge and
 * wrong-kind values, in this JVM. Any Java exception is a fine answer; a crash kills the JVM, and
 * the member named last on standard output is the one at fault.
 *
 *     java tarn.probe.MemberProbe CLASS
 */
public final class MemberProbe {
    private static final int HUGE_TEXT = 100_000;
    // Native objects made so far, passed where a parameter's type admits them (a wrong kind where
    // the parameter is any object).
    private static final List<Object> made = new ArrayList<>();

    private MemberProbe() {}

    public static void main(String[] args) throws Exception {
        Class<?> probed;
        try {
            probed = Class.forName(args[0]);
        } catch (UnsatisfiedLinkError e) {
            System.out.println("unavailable " + args[0] + ": " + e.getMessage());
            return;
        }
        made.add(new MutableVector("element"));
        made.add(new tarn.mw.EditingContext());
        List<Object> receivers = new ArrayList<>();
        receivers.add(null);  // class methods, and instance methods before any object exists
        for (Constructor<?> c : probed.getConstructors()) {
            for (Object[] values : argumentSets(c.getParameterTypes())) {
                Object made = call(c, null, values);
                if (made != null && receivers.size() < 4) receivers.add(made);
            }
        }
        for (Method m : probed.getDeclaredMethods()) {
            if (!Modifier.isPublic(m.getModifiers()) || !Modifier.isStatic(m.getModifiers())) continue;
            for (Object[] values : argumentSets(m.getParameterTypes())) {
                Object made = call(m, null, values);
                if (probed.isInstance(made) && receivers.size() < 4) receivers.add(made);
            }
        }
        for (Object receiver : receivers.subList(1, receivers.size())) {
            for (Method m : probed.getMethods()) {
                if (Modifier.isStatic(m.getModifiers()) || m.getDeclaringClass() == Object.class) continue;
                if (m.getName().equals("wait") || m.getName().startsWith("notify")) continue;
                for (Object[] values : argumentSets(m.getParameterTypes())) call(m, receiver, values);
            }
        }
        System.out.println("done " + probed.getName());
    }

    // Answers what the member answered, or null when it threw a Java exception.
    private static Object call(Executable member, Object receiver, Object[] values) {
        System.out.println(member + " " + describe(values));
        System.out.flush();
        try {
            Object answer = member instanceof Constructor<?> c ? c.newInstance(values) : ((Method) member).invoke(receiver, values);
            if (answer instanceof tarn.util.NativeObject && made.size() < 64) made.add(answer);
            return answer;
        } catch (InvocationTargetException e) {
            return null;
        } catch (ReflectiveOperationException | IllegalArgumentException e) {
            throw new AssertionError("cannot call " + member, e);
        }
    }

    private static String describe(Object[] values) {
        StringBuilder text = new StringBuilder("(");
        for (Object v : values) {
            if (text.length() > 1) text.append(", ");
            String s = v == null ? "null" : v instanceof List || v instanceof Map ? "self-containing " + v.getClass().getSimpleName()
                : v.getClass().getSimpleName() + (v instanceof String str && str.length() > 20 ? "[huge]" : ":" + v);
            text.append(s);
        }
        return text.append(')').toString();
    }

    // Argument sets: all nulls (zeros), then per kind of value a set that passes it wherever the
    // parameter type allows it.
    private static List<Object[]> argumentSets(Class<?>[] types) {
        List<Object[]> sets = new ArrayList<>();
        for (int variant = 0; variant < VARIANTS; variant++) {
            Object[] values = new Object[types.length];
            for (int i = 0; i < types.length; i++) values[i] = value(types[i], variant);
            sets.add(values);
            if (types.length == 0) break;
        }
        return sets;
    }

    private static final int VARIANTS = 8;

    private static Object value(Class<?> type, int variant) {
        if (type == boolean.class) return variant % 2 == 1;
        if (type == int.class) return new int[] {0, -1, Integer.MAX_VALUE, Integer.MIN_VALUE, 7, 1, 2, 100_000}[variant];
        if (type == short.class) return new short[] {0, -1, Short.MAX_VALUE, Short.MIN_VALUE, 7, 1, 2, 3}[variant];
        if (type == char.class) return new char[] {0, 0xffff, 'a', 0xd800, ' ', '1', '%', '\\'}[variant];
        if (type == long.class) return new long[] {0, -1, Long.MAX_VALUE, Long.MIN_VALUE, 7, 1, 2, 3}[variant];
        if (type == double.class) return new double[] {0, -1, Double.MAX_VALUE, Double.NaN, 7, 1, 2, 3}[variant];
        if (type.isPrimitive()) return null;
        if (type.isArray() && variant > 0) {
            Object array = java.lang.reflect.Array.newInstance(type.getComponentType(), variant % 2);
            if (variant % 2 == 1 && !type.getComponentType().isPrimitive())
                java.lang.reflect.Array.set(array, 0, value(type.getComponentType(), variant + 2));
            return array;
        }
        Object wrong = switch (variant) {
            case 1 -> "";
            case 2 -> "x".repeat(HUGE_TEXT);
            case 3 -> selfContainingList();
            case 4 -> selfContainingMap();
            case 5 -> Integer.MAX_VALUE;
            case 6 -> made.stream().filter(type::isInstance).reduce((first, last) -> last).orElse(null);
            case 7 -> new Object();
            default -> null;
        };
        return type.isInstance(wrong) ? wrong : null;
    }

    private static List<Object> selfContainingList() {
        List<Object> list = new ArrayList<>();
        list.add(list);
        return list;
    }

    private static Map<Object, Object> selfContainingMap() {
        Map<Object, Object> map = new HashMap<>();
        map.put("self", map);
        return map;
    }
}
