"""Writes a binding library's stubs, JNI registration, initialisation and Java sources.

    generate_stubs.py --table MWControlJava.bindings --superclasses superclasses.list \
        --cpp-dir DIR --java-dir DIR [--list]

From the binding table (java/bindings) it writes, per bound class, one C++ source holding the
class's stubs ("Java_<package>_<class>_<method>_stub", in the frame of frame/BXJavaStubFrame.h),
the JNI functions that build each stub's argument block, and the class's initialisation
"JavaStub_<native class>_Initialization"; one source with the library's initialisation (named
after the library, for example MWControlJavaInitialization, which first calls the function named by
--additions and last the one named by --finally, if any) and its JNI_OnLoad; and the Java
source of every bound class. With --list it prints the paths it would write, one a line.
"""

from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # the reader lives in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "bindings"))
import bindings_table  # noqa: E402

# Per value kind: the Java type of a native method's argument or result, its JNI descriptor and
# the JNI C type of the JNI function's parameter or result.
JAVA_TYPES = {"O": "Object", "T": "String", "N": "Number", "Y": "tarn.util.Selector",
              "X": "Throwable", "Z": "boolean", "I": "int", "H": "char"}
JNI_DESCRIPTORS = {"O": "Ljava/lang/Object;", "T": "Ljava/lang/String;", "N": "Ljava/lang/Number;",
                   "Y": "Ltarn/util/Selector;", "X": "Ljava/lang/Throwable;", "Z": "Z", "I": "I",
                   "H": "C"}
JNI_TYPES = {"O": "jobject", "T": "jstring", "N": "jobject", "Y": "jobject", "X": "jthrowable",
             "Z": "jboolean", "I": "jint", "H": "jchar"}
PRIMITIVES = {"Z": ("boolean", "jboolean"), "I": ("int", "jint"), "S": ("short", "jshort"),
              "C": ("char", "jchar")}
_DESCRIPTOR_ARGUMENT = re.compile(r"[ZCSI]|L([\w/]+);")

HEADER = "Generated from %s by java/frame/generate_stubs.py; do not edit."

# Bound classes whose objects belong to one thread at a time, and what their instance stubs hold
# for the calling thread (frame/BXJavaStubFrame.h).
EXCLUSIVE_USE = {"tarn.mw.EditingContext": "frame::itself",
                 "tarn.mw.GenericRecord": "frame::editingContextOrItself",
                 "tarn.mw.CustomObject": "frame::editingContextOrItself"}


def read_superclasses(path: Path) -> dict[str, str]:
    superclasses = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        fields = line.split()
        if not fields or fields[0].startswith("#"):
            continue
        if len(fields) != 2:
            raise SystemExit("%s:%d: expected a Java class and its Java superclass" % (path, number))
        superclasses[fields[0]] = fields[1]
    return superclasses


def descriptor_types(descriptor: str) -> list[tuple[str, str]]:
    """The Java type and JNI C type of each argument of a constructor descriptor."""
    types = []
    for match in _DESCRIPTOR_ARGUMENT.finditer(descriptor[1:-1]):
        if match.group(1):
            java = match.group(1).replace("/", ".")
            types.append((java, "jstring" if java == "java.lang.String" else "jobject"))
        else:
            types.append(PRIMITIVES[match.group(0)])
    return types


def frame_kinds(constructor) -> str:
    """A constructor's argument kinds for the frame, which reads a short ('S') sign-extended where
    a 16-bit value ('H') is a Java char."""
    shorts = [m.group(0) == "S" for m in _DESCRIPTOR_ARGUMENT.finditer(constructor.descriptor[1:-1])]
    return "".join("S" if short else kind for kind, short in zip(constructor.arguments, shorts))


class NativeMethod:
    """One native method of a Java class, as the stub and the JNI function see it."""

    def __init__(self, bound, name, kinds, result, operation, role, java_types=None, descriptor=None):
        self.name = name
        self.kinds = kinds
        self.result = result
        self.operation = operation
        self.role = role  # "instance", "class" or "constructor"
        self.java_types = java_types or [(JAVA_TYPES[k], JNI_TYPES[k]) for k in kinds]
        arguments = descriptor[1:-1] if descriptor else "".join(JNI_DESCRIPTORS[k] for k in kinds)
        self.jni_descriptor = "(%s)%s" % (arguments, JNI_DESCRIPTORS[result] if result else "V")
        self.stub = "Java_%s_%s_stub" % (bound.java_name.replace(".", "_"), name)


def native_methods(bound) -> list[NativeMethod]:
    methods = [NativeMethod(bound, c.native_method, frame_kinds(c), "", c.initialiser, "constructor",
                            descriptor_types(c.descriptor), c.descriptor)
               for c in bound.constructors]
    methods += [NativeMethod(bound, m.name, m.arguments, "", m.operation, "constructor")
                for m in bound.initialisers]
    methods += [NativeMethod(bound, m.name, m.arguments, m.result, m.operation,
                             "class" if m.static else "instance")
                for m in bound.methods]
    return methods


def cpp_class_source(library, bound) -> str:
    methods = native_methods(bound)
    lines = ["// " + HEADER % library.path.name, '#include "frame/BXJavaStubFrame.h"', "",
             "#include <iterator>", "", "namespace {", "",
             "const char* const operations[] = {"]
    lines += ['    "%s",' % m.operation for m in methods]
    lines += ["};", "frame::ClassState<%d> state;" % len(methods), "const frame::Method methods[] = {"]
    lines += ['    {"%s", "%s", %d},' % (bound.java_name, m.name, i) for i, m in enumerate(methods)]
    lines += ["};", "", "}  // namespace", ""]
    for i, m in enumerate(methods):
        lines.append("MW_JAVA_EXPORT BXJavaSlot* %s(BXJavaSlot* block, BXJavaExecEnv* ee) {" % m.stub)
        if m.role == "constructor":
            call = 'frame::constructorStub<%d>(block, ee, state, methods[%d], "%s")' % (len(m.kinds), i, m.kinds)
        else:
            call = 'frame::%sStub<%d>(block, ee, state, methods[%d], "%s", \'%s\')' % (
                m.role, len(m.kinds), i, m.kinds, m.result or "V")
        lines += ["    return %s;" % call, "}", ""]
    lines.append("namespace {")
    lines.append("")
    for i, m in enumerate(methods):
        receiver = "jclass" if m.role == "class" else "jobject self"
        parameters = ["JNIEnv* env", receiver] + ["%s a%d" % (t[1], n) for n, t in enumerate(m.java_types)]
        result = JNI_TYPES[m.result] if m.result else "void"
        slots = ([] if m.role == "class" else ["frame::slot(self)"]) + \
                ["frame::slot(a%d)" % n for n in range(len(m.java_types))]
        lines.append("%s JNICALL jni%d(%s) {" % (result, i, ", ".join(parameters)))
        lines.append("    BXJavaSlot block[%d] = {%s};" % (max(len(slots), 1), ", ".join(slots)))
        lines.append("    BXJavaExecEnv ee{env};")
        lines.append("    %s(block, &ee);" % m.stub)
        if m.result:
            lines.append("    return frame::fromSlot<%s>(block[0]);" % result)
        lines += ["}", ""]
    lines.append("const JNINativeMethod natives[] = {")
    lines += ['    {const_cast<char*>("%s"), const_cast<char*>("%s"), reinterpret_cast<void*>(jni%d)},'
              % (m.name, m.jni_descriptor, i) for i, m in enumerate(methods)]
    lines.append("};")
    instance_methods = [m for m in methods if m.role == "instance"]
    if instance_methods:
        lines.append("const BXJavaBoundMethod bound[] = {")
        lines += ['    {"%s", "%s", "%s"},' % (m.name, m.operation, m.kinds) for m in instance_methods]
        lines.append("};")
    lines += ["", "}  // namespace", ""]
    lines += ["MW_JAVA_EXPORT void JavaStub_%s_Initialization() {" % bound.native_class,
              '    state.nativeClass = BXClassFromString("%s");' % bound.native_class,
              "    if (!state.nativeClass) {",
              '        BXNoteMissingHostClass("%s", "%s");' % (bound.jvm_name, bound.native_class),
              "        return;", "    }",
              '    BXSetJavaClassForHostClass("%s", state.nativeClass);' % bound.jvm_name,
              "    frame::internSelectors(state, operations);"]
    if bound.java_name in EXCLUSIVE_USE:
        lines.append("    state.exclusiveUse = %s;" % EXCLUSIVE_USE[bound.java_name])
    if instance_methods:
        lines.append("    BXRegisterJavaMethods(state.nativeClass, std::size(bound), bound);")
    lines += ['    frame::registerNatives("%s", natives, std::size(natives));' % bound.jvm_name, "}", ""]
    return "\n".join(lines)


def object_mappings(library) -> list:
    """The mapping entries that name methods of objects. An entry whose Java name only a class
    method has (ModelGroup's classDelegate for delegate) names no method of any object, so a Java
    object's own method of that operation (setDelegate) must not be shadowed by it."""
    instance = {m.name for b in library.classes for m in b.methods if not m.static}
    static = {m.name for b in library.classes for m in b.methods if m.static}
    return [m for m in library.mappings if m.java_name in instance or m.java_name not in static]


def cpp_library_source(library, additions: str | None, last: str | None) -> str:
    name = library.name
    lines = ["// " + HEADER % library.path.name, '#include "frame/BXJavaStubFrame.h"', "",
             '#include "plinth/BXDeferredReleasePool.h"', '#include "plinth/BXLog.h"', ""]
    lines += ["MW_JAVA_EXPORT void JavaStub_%s_Initialization();" % b.native_class for b in library.classes]
    lines += ["MW_JAVA_EXPORT void %s();" % f for f in (additions, last) if f]
    lines += ["", "// Registers the library's classes and its operation-name mapping table; runs once, when",
              "// the JVM loads the library.",
              "MW_JAVA_EXPORT void %sInitialization() {" % name, "    BXDeferredReleasePool pool;"]
    if additions:
        lines.append("    %s();" % additions)
    lines += ["    JavaStub_%s_Initialization();" % b.native_class for b in library.classes]
    lines.append("    static const char* const mappings[][2] = {")
    lines += ['        {"%s", "%s"},' % (m.java_name, m.operation) for m in object_mappings(library)]
    lines += ["    };", "    for (auto& mapping : mappings) BXSetJavaMethodForHostSelector(mapping[0], mapping[1]);"]
    if last:
        lines.append("    %s();" % last)
    lines += ["}", "",
              "MW_JAVA_EXPORT jint JNI_OnLoad(JavaVM*, void*) {",
              "    try {",
              "        %sInitialization();" % name,
              "    } catch (const BXException& e) {",
              '        BXLog("%s cannot be initialised: %%@", e.reason());' % name,
              "        return JNI_ERR;",
              "    }",
              "    return JNI_VERSION_10;",
              "}", ""]
    return "\n".join(lines)


def java_source(library, bound, superclass: str) -> str:
    methods = native_methods(bound)
    simple = bound.simple_name
    lines = ["// " + HEADER % library.path.name, "package %s;" % bound.package, "",
             "/** Stands for the native class %s. */" % bound.native_class,
             "public class %s extends %s {" % (simple, superclass),
             "    static {",
             '        tarn.util.Trestle.loadLibrary("%s");' % library.name,
             '        tarn.util.Trestle.requireHostClass("%s");' % bound.jvm_name,
             "    }", "",
             "    protected %s(tarn.util.NativeObject.Unbound unbound) {" % simple,
             "        super(unbound);", "    }", ""]
    for c in bound.constructors:
        types = descriptor_types(c.descriptor)
        parameters = ", ".join("%s a%d" % (t[0], n) for n, t in enumerate(types))
        arguments = ", ".join("a%d" % n for n in range(len(types)))
        lines += ["    public %s(%s) {" % (simple, parameters), "        super(UNBOUND);",
                  "        %s(%s);" % (c.native_method, arguments), "    }", ""]
    for m in methods:
        parameters = ", ".join("%s a%d" % (t[0], n) for n, t in enumerate(m.java_types))
        result = JAVA_TYPES[m.result] if m.result else "void"
        if m.role == "constructor":
            modifiers = "private" if m.name in {c.native_method for c in bound.constructors} else "protected final"
        else:
            modifiers = "public static" if m.role == "class" else "public"
        lines.append("    %s native %s %s(%s);" % (modifiers, result, m.name, parameters))
        lines.append("")
    lines[-1] = "}"
    return "\n".join(lines) + "\n"


def outputs(library, cpp_dir: Path, java_dir: Path) -> list[Path]:
    paths = [cpp_dir / ("%sStubs.cpp" % b.native_class) for b in library.classes]
    paths.append(cpp_dir / ("%sInitialization.cpp" % library.name))
    paths += [java_dir / (b.jvm_name + ".java") for b in library.classes]
    return paths


def write(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--table", required=True, type=Path)
    parser.add_argument("--superclasses", required=True, type=Path)
    parser.add_argument("--cpp-dir", required=True, type=Path)
    parser.add_argument("--java-dir", required=True, type=Path)
    parser.add_argument("--additions", help="the function that adds the library's operations for Java")
    parser.add_argument("--finally", dest="last", help="the function the library's initialisation calls last")
    parser.add_argument("--list", action="store_true")
    options = parser.parse_args()
    library = bindings_table.load(options.table)
    if options.list:
        print("\n".join(str(p) for p in outputs(library, options.cpp_dir, options.java_dir)))
        return
    superclasses = read_superclasses(options.superclasses)
    for bound in library.classes:
        write(options.cpp_dir / ("%sStubs.cpp" % bound.native_class), cpp_class_source(library, bound))
        superclass = superclasses.get(bound.java_name, "tarn.util.NativeObject")
        write(options.java_dir / (bound.jvm_name + ".java"), java_source(library, bound, superclass))
    write(options.cpp_dir / ("%sInitialization.cpp" % library.name), cpp_library_source(library, options.additions, options.last))


if __name__ == "__main__":
    main()
