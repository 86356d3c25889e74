"""Writes a library's registration for calls by name of the binding-table entries marked byname.

    generate_registration.py --library MWControl --header control/MWControl.h --prefix MW \
        --output MWControlBoundOperations.cpp MWControlJava.bindings

The library takes the marked entries of the classes whose native class name begins with the
prefix, from the given tables. The source includes the library's header and, for a class declared
in a header of its own name in one of the --search folders, that header (named from
--include-root), for libraries whose header does not declare all of their classes. The generated source defines internal::<library>RegisterBoundOperations(),
which the library's registration function calls. Each entry calls the C++ member named after the
operation's first keyword, through the kind checks of plinth/BXBoundOperation.h, so a member
that disagrees with the table's signature fails the build at the entry's line.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # the reader lives in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import bindings_table  # noqa: E402

# The parameter through which a by-name argument of each kind reaches the generated call.
PARAMETER_TYPES = {"O": "BXObject*", "T": "BXString*", "N": "BXNumber*", "X": "BXException*",
                   "Y": "BXSelector", "Z": "bool", "I": "long long", "H": "long long"}


def call(receiver: str, operation: str, kinds: str, result: str) -> tuple[str, str]:
    """The lambda's parameter list and body for sending the operation's member to the receiver."""
    member = operation.split(":", 1)[0]
    parameters = ", ".join("%s a%d" % (PARAMETER_TYPES[kind], i) for i, kind in enumerate(kinds, 1))
    arguments = ", ".join("BXKindArgument<'%s'>(a%d, %d)" % (kind, i, i)
                          for i, kind in enumerate(kinds, 1))
    expression = "%s%s(%s)" % (receiver, member, arguments)
    if result:
        return parameters, "return BXKindResult<'%s'>(%s);" % (result, expression)
    return parameters, "BXKindVoid([&] { return %s; });" % expression


def instance_entry(native: str, operation: str, kinds: str, result: str) -> str:
    parameters, body = call("self->", operation, kinds, result)
    receiver = "%s* self" % native + (", " + parameters if parameters else "")
    return 'cls->addMethod("%s", BXFunction([](%s) { %s }));' % (operation, receiver, body)


def class_entry(native: str, operation: str, kinds: str, result: str) -> str:
    parameters, body = call(native + "::", operation, kinds, result)
    return ('cls->addClassMethod(BXSelectorFromString("%s"), BXClassFunction(+[](%s) { %s }));'
            % (operation, parameters, body))


def entries(bound: bindings_table.BoundClass) -> list[tuple[int, str]]:
    """The registrations of the class's marked entries, with the table line of each."""
    native = bound.native_class
    found = [(c.line, instance_entry(native, c.initialiser, c.arguments, "O"))
             for c in bound.constructors if c.by_name]
    for method in bound.methods:
        if method.by_name:
            make = class_entry if method.static else instance_entry
            found.append((method.line, make(native, method.operation, method.arguments, method.result)))
    return found


def class_header(native: str, search: list[Path], include_root: Path) -> str | None:
    for folder in search:
        if (folder / (native + ".h")).is_file():
            return (folder / (native + ".h")).relative_to(include_root).as_posix()
    return None


def generate(library: str, header: str, prefix: str, tables: list[Path],
             search: list[Path], include_root: Path) -> str:
    function = "%sRegisterBoundOperations" % library
    headers = [header]
    body = []
    for path in tables:
        for bound in bindings_table.load(path).classes:
            found = entries(bound) if bound.native_class.startswith(prefix) else []
            if not found:
                continue
            own = class_header(bound.native_class, search, include_root)
            if own and own not in headers:
                headers.append(own)
            body.append("    {")
            body.append("        BXClass* cls = %s::staticClass();" % bound.native_class)
            for line, registration in found:
                body.append("        // %s:%d" % (path.name, line))
                body.append("        " + registration)
            body.append("    }")
    lines = [
        "// %sBoundOperations.cpp - written by the build from the Java binding tables (%s);"
        % (library, ", ".join(path.name for path in tables)),
        "// edit the tables, not this file. Registers for calls by name the entries marked byname.",
    ]
    lines += ['#include "%s"' % name for name in headers]
    lines += [
        "",
        '#include "plinth/BXBoundOperation.h"',
        "",
        "using internal::BXKindArgument;",
        "using internal::BXKindResult;",
        "using internal::BXKindVoid;",
        "",
        "namespace internal {",
        "void %s();" % function,
        "}",
        "",
        "void internal::%s() {" % function,
    ]
    return "\n".join(lines + body + ["}"]) + "\n"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--header", required=True, help="the library's header to include")
    parser.add_argument("--prefix", required=True, help="the native class names to take")
    parser.add_argument("--search", nargs="*", type=Path, default=[],
                        help="folders holding headers named after their class")
    parser.add_argument("--include-root", type=Path, help="the folder includes are named from")
    parser.add_argument("--output", required=True, type=Path)
    parser.add_argument("tables", nargs="+", type=Path)
    options = parser.parse_args()
    try:
        text = generate(options.library, options.header, options.prefix, options.tables,
                        options.search, options.include_root)
    except bindings_table.TableError as error:
        sys.exit(str(error))
    if not options.output.exists() or options.output.read_text() != text:
        options.output.write_text(text)


if __name__ == "__main__":
    main()
