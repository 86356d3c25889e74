"""Reads the Java binding tables (*.bindings beside this module) into plain data.

A table describes one binding library: its bound Java classes in initialisation order, each with
its native class, constructors and native methods, and the operation-name mapping table. The
format is described at the head of each table file. Reading checks every entry and raises
TableError naming the file and line of the first bad one, so a generator that imports this module
never sees a malformed table.

    import bindings_table
    for library in bindings_table.load_directory():
        for bound in library.classes: ...
"""

from __future__ import annotations

import inspect
import re
from dataclasses import dataclass, field
from pathlib import Path

# The value kinds of the stub frame, one letter each.
KINDS = "OTNYXZIH"

# The last field of a constructor, method or static entry that the native class's library also
# registers for calls by name.
BY_NAME = "byname"

TABLE_DIRECTORY = Path(__file__).resolve().parent

_SIGNATURE = re.compile(r"\(([%s]*)\)([%s]?)" % (KINDS, KINDS))
_OPERATION = re.compile(r"_?[A-Za-z]\w*|(?:_?[A-Za-z]\w*:)(?:[A-Za-z]\w*:)*")
_IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
_JAVA_CLASS = re.compile(r"tarn\.(?:mw|util)\.[A-Z]\w*")
_NATIVE_CLASS = re.compile(r"[A-Z]\w*")
_DESCRIPTOR = re.compile(r"\(((?:[ZCSI]|L[\w/]+;)*)\)")
_DESCRIPTOR_ARGUMENT = re.compile(r"[ZCSI]|L([\w/]+);")

# The kind in which a constructor passes each JVM argument type; any other class is an object.
# No binding passes a 64-bit value, so long and double have no kind.
_DESCRIPTOR_KINDS = {"Z": "Z", "I": "I", "S": "H", "C": "H",
                     "java/lang/String": "T", "tarn/util/Selector": "Y"}


class TableError(Exception):
    """A malformed entry of a binding table: the message begins with "file:line: "."""


@dataclass(frozen=True)
class Method:
    """A native method: an instance method, a class method (static) or an initialiser."""
    name: str           # the Java method name, which is also the native method's name
    arguments: str      # one kind letter per argument, in Java order
    result: str         # the result's kind letter, "" for void
    operation: str      # the native operation sent, written out in full
    static: bool
    line: int
    by_name: bool = False  # also registered for calls by name in the native class's library
    reason: str = ""    # why the entry reaches no operation in this process, if it may not

    @property
    def signature(self) -> str:
        return "(%s)%s" % (self.arguments, self.result)


@dataclass(frozen=True)
class Constructor:
    """A constructor with a registered JVM descriptor (argument part only, e.g. "(I)")."""
    descriptor: str
    initialiser: str    # the native initialiser operation, e.g. "initWithDatabaseContext:"
    arguments: str      # the kind letter of each descriptor argument
    line: int
    by_name: bool = False  # the initialiser is also registered for calls by name
    reason: str = ""    # why the initialiser may be missing in this process

    @property
    def native_method(self) -> str:
        """The native method the Java constructor calls: the initialiser's first keyword."""
        return self.initialiser.split(":", 1)[0]


@dataclass
class BoundClass:
    java_name: str      # e.g. "tarn.mw.DatabaseChannel"
    native_class: str   # e.g. "MWDatabaseChannel"
    line: int
    reason: str = ""    # why the class's entries may reach no operation in this process
    constructors: list[Constructor] = field(default_factory=list)
    initialisers: list[Method] = field(default_factory=list)
    methods: list[Method] = field(default_factory=list)

    @property
    def package(self) -> str:
        return self.java_name.rsplit(".", 1)[0]

    @property
    def simple_name(self) -> str:
        return self.java_name.rsplit(".", 1)[1]

    @property
    def jvm_name(self) -> str:
        """The JVM class name with slashes, e.g. "tarn/mw/DatabaseChannel"."""
        return self.java_name.replace(".", "/")

    @property
    def native_method_count(self) -> int:
        return len(self.constructors) + len(self.initialisers) + len(self.methods)


@dataclass(frozen=True)
class Mapping:
    java_name: str
    operation: str
    line: int


@dataclass
class Library:
    name: str
    path: Path
    classes: list[BoundClass] = field(default_factory=list)
    mappings: list[Mapping] = field(default_factory=list)

    @property
    def init_order(self) -> list[str]:
        """The native class names whose per-class initialisations run, in order."""
        return [bound.native_class for bound in self.classes]

    @property
    def native_method_count(self) -> int:
        return sum(bound.native_method_count for bound in self.classes)

    @property
    def constructor_count(self) -> int:
        return sum(len(bound.constructors) for bound in self.classes)


def _descriptor_kinds(descriptor: str) -> str:
    return "".join(_DESCRIPTOR_KINDS.get(m.group(1) or m.group(0), "O")
                   for m in _DESCRIPTOR_ARGUMENT.finditer(descriptor[1:-1]))


class _Reader:
    def __init__(self, path: Path):
        self.path = path
        self.line = 0
        self.library: Library | None = None
        self.current: BoundClass | None = None
        self.method_names: set[str] = set()
        self.reason = ""

    def fail(self, message: str) -> None:
        raise TableError("%s:%d: %s" % (self.path, self.line, message))

    def expect(self, pattern: re.Pattern, text: str, what: str) -> None:
        if not pattern.fullmatch(text):
            self.fail("%s '%s' is malformed" % (what, text))

    def check_operation(self, operation: str, count: int, owner: str) -> None:
        self.expect(_OPERATION, operation, "operation")
        if operation.count(":") != count:
            self.fail("operation '%s' of %s takes %d arguments, not %d"
                      % (operation, owner, operation.count(":"), count))

    def refuse_repeat(self, earlier_entries: list, entry: str, **fields: str) -> None:
        """Fails when an earlier entry has any of the fields' values."""
        for earlier in earlier_entries:
            if any(getattr(earlier, name) == value for name, value in fields.items()):
                self.fail("%s repeats the entry of line %d" % (entry, earlier.line))

    def bound_class(self, keyword: str) -> BoundClass:
        if self.current is None or self.library.mappings:
            self.fail("'%s' outside a class" % keyword)
        return self.current

    def add_method_name(self, name: str) -> None:
        if name in self.method_names:
            self.fail("native method '%s' of %s appears twice" % (name, self.current.java_name))
        self.method_names.add(name)

    def entry(self, fields: list[str]) -> None:
        keyword, arguments = fields[0], fields[1:]
        handler = getattr(self, "entry_" + keyword, None)
        if handler is None:
            self.fail("unknown entry '%s'" % keyword)
        parameters = inspect.signature(handler).parameters
        markable = "by_name" in parameters
        by_name = markable and arguments[-1:] == [BY_NAME]
        if by_name:
            arguments = arguments[:-1]
        arity = len(parameters) - markable
        if len(arguments) != arity:
            self.fail("'%s' takes %d fields%s, not %d" % (
                keyword, arity, " and an optional '%s'" % BY_NAME if markable else "",
                len(arguments)))
        if keyword != "library" and self.library is None:
            self.fail("'%s' before the library line" % keyword)
        if markable:
            handler(*arguments, by_name=by_name)
        else:
            handler(*arguments)

    def entry_library(self, name: str) -> None:
        if self.library is not None:
            self.fail("a second library line")
        self.expect(_IDENTIFIER, name, "library name")
        self.library = Library(name, self.path)

    def entry_class(self, java_name: str, native_class: str) -> None:
        self.expect(_JAVA_CLASS, java_name, "Java class name")
        self.expect(_NATIVE_CLASS, native_class, "native class name")
        self.refuse_repeat(self.library.classes, "class %s %s" % (java_name, native_class),
                           java_name=java_name, native_class=native_class)
        if self.library.mappings:
            self.fail("class %s after the mapping table" % java_name)
        self.current = BoundClass(java_name, native_class, self.line, self.reason)
        self.method_names = set()
        self.library.classes.append(self.current)

    def entry_constructor(self, descriptor: str, initialiser: str, by_name: bool) -> None:
        bound = self.bound_class("constructor")
        self.expect(_DESCRIPTOR, descriptor, "constructor descriptor")
        if any(c.descriptor == descriptor for c in bound.constructors):
            self.fail("constructor %s of %s appears twice" % (descriptor, bound.java_name))
        kinds = _descriptor_kinds(descriptor)
        self.check_operation(initialiser, len(kinds), "constructor %s" % descriptor)
        constructor = Constructor(descriptor, initialiser, kinds, self.line, by_name, self.reason)
        self.add_method_name(constructor.native_method)
        bound.constructors.append(constructor)

    def method(self, keyword: str, name: str, signature: str, operation: str,
               by_name: bool = False) -> Method:
        bound = self.bound_class(keyword)
        self.expect(_IDENTIFIER, name, "method name")
        self.expect(_SIGNATURE, signature, "signature of %s" % name)
        arguments, result = _SIGNATURE.fullmatch(signature).groups()
        self.check_operation(operation, len(arguments), name)
        self.add_method_name(name)
        return Method(name, arguments, result, operation, keyword == "static", self.line, by_name, self.reason)

    def entry_initialiser(self, name: str, signature: str, operation: str) -> None:
        initialiser = self.method("initialiser", name, signature, operation)
        if initialiser.result:
            self.fail("initialiser %s answers a result" % name)
        self.current.initialisers.append(initialiser)

    def entry_method(self, name: str, signature: str, operation: str, by_name: bool) -> None:
        method = self.method("method", name, signature, operation, by_name)
        self.current.methods.append(method)

    def entry_static(self, name: str, signature: str, operation: str, by_name: bool) -> None:
        method = self.method("static", name, signature, operation, by_name)
        self.current.methods.append(method)

    def entry_map(self, java_name: str, operation: str) -> None:
        self.expect(_IDENTIFIER, java_name, "Java method name")
        self.expect(_OPERATION, operation, "operation")
        self.refuse_repeat(self.library.mappings, "map %s %s" % (java_name, operation),
                           java_name=java_name, operation=operation)
        self.library.mappings.append(Mapping(java_name, operation, self.line))

    def read(self, text: str) -> Library:
        for self.line, raw in enumerate(text.splitlines(), start=1):
            entry, _, reason = raw.partition(" -- ")
            fields = entry.split()
            self.reason = reason.strip()
            if fields and not fields[0].startswith("#"):
                if self.reason and fields[0] in ("library", "map"):
                    self.fail("'%s' takes no reason" % fields[0])
                self.entry(fields)
        if self.library is None:
            raise TableError("%s: no library line" % self.path)
        return self.library


def load(path: str | Path) -> Library:
    """Reads one table file."""
    path = Path(path)
    return _Reader(path).read(path.read_text(encoding="utf-8"))


def load_directory(directory: str | Path = TABLE_DIRECTORY) -> list[Library]:
    """Reads every *.bindings file of the directory, in file-name order."""
    return [load(path) for path in sorted(Path(directory).glob("*.bindings"))]
