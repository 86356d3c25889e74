"""Walks both Java binding tables and asks a JVM with the binding libraries loaded whether each
entry reaches its native operation; fails for an entry that reaches none and gives no reason.
Writes the status per class into the table between the markers of java/README.md (and fails if
that table was out of date, so the README is kept true).

    walk_binding_tables.py README JAVA [JVM options...] -cp CLASSPATH
"""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # the reader lives in the source tree
TABLES = Path(__file__).resolve().parents[3] / "java" / "bindings"
sys.path.insert(0, str(TABLES))
import bindings_table  # noqa: E402

BEGIN = "<!-- status: written by tests/java/probe/walk_binding_tables.py -->"
END = "<!-- end of status -->"


def entries(library):
    """Per entry: its class, its description, its native operation, whether it is a class
    operation, and its reason."""
    for bound in library.classes:
        for c in bound.constructors:
            yield bound, "constructor %s" % c.descriptor, c.initialiser, False, c.reason or bound.reason
        for m in bound.initialisers + bound.methods:
            yield bound, m.name, m.operation, m.static, m.reason or bound.reason


def main() -> int:
    readme, java, options = Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    libraries = bindings_table.load_directory(TABLES)
    walked = [(library, *entry) for library in libraries for entry in entries(library)]
    query = "".join("%s %s %s\n" % (bound.native_class, operation, "class" if static else "instance")
                    for _, bound, _, operation, static, _ in walked)
    answers = subprocess.run([java, *options, "tarn.probe.TableWalk"], input=query, capture_output=True,
                             text=True, check=True).stdout.split()
    if len(answers) != len(walked):
        print("the walk answered %d of %d entries" % (len(answers), len(walked)))
        return 1
    failures = []
    rows = []
    for library in libraries:
        for bound in library.classes:
            mine = [(w, a) for w, a in zip(walked, answers) if w[1] is bound]
            reached = sum(1 for _, a in mine if a == "reached")
            missing = [(w[2], w[3], w[5], a) for w, a in mine if a != "reached"]
            reasons = sorted({reason for _, _, reason, _ in missing if reason})
            for name, operation, reason, answer in missing:
                if not reason:
                    failures.append("%s %s: %s (%s)" % (bound.java_name, name, answer.replace("-", " "), operation))
            state = "no native class" if missing and missing[0][3] == "no-class" else \
                "%d of %d" % (reached, len(mine))
            rows.append("| `%s` | `%s` | %s | %s |" % (bound.java_name, bound.native_class, state,
                                                       "; ".join(reasons)))
    table = "\n".join([BEGIN, "", "| Java class | Native class | Native methods that work | Why the rest do not |",
                       "|---|---|---|---|", *rows, "", END])
    text = readme.read_text(encoding="utf-8")
    before, _, rest = text.partition(BEGIN)
    _, _, after = rest.partition(END)
    updated = before + table + after
    for failure in failures:
        print(failure)
    if updated != text:
        readme.write_text(updated, encoding="utf-8")
        print("%s: the status table was out of date and is rewritten" % readme)
        return 1
    print("%d entries walked, %d reach no operation and give no reason" % (len(walked), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
