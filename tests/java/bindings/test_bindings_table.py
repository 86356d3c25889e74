"""Checks the Java binding tables: the classes, counts and signatures each library must bind, and
that the reader refuses malformed entries with the file and line at fault.

Run with the tables' directory as the only argument (ctest passes it)."""

import re
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # the reader lives in the source tree
TABLES = Path(sys.argv.pop(1)) if len(sys.argv) > 1 else Path(__file__).parents[3] / "java/bindings"
sys.path.insert(0, str(TABLES))
import bindings_table  # noqa: E402

# Per library: the bound classes (Java class, native class) in initialisation order, the number of
# native methods, of constructors with registered descriptors and of mapping-table entries. The
# control library's counts include the key-value archiver's constructor, without which Java could
# read archives by key but never write one.
EXPECTED = {
    "MWAccessJava": ([
        ("tarn.mw.DatabaseChannel", "MWDatabaseChannel"),
        ("tarn.mw.SQLExpression", "MWSQLExpression"),
        ("tarn.util.TimeZone", "BXTimeZone"),
        ("tarn.util.TimeZoneDetail", "BXTimeZoneDetail"),
        ("tarn.mw.Adaptor", "MWAdaptor"),
        ("tarn.mw.Database", "MWDatabase"),
        ("tarn.mw.Join", "MWJoin"),
        ("tarn.mw.ModelGroup", "MWModelGroup"),
        ("tarn.mw.AccessFaultHandler", "MWAccessFaultHandler"),
        ("tarn.mw.Relationship", "MWRelationship"),
        ("tarn.mw.EntityClassDescription", "MWEntityClassDescription"),
        ("tarn.mw.AdaptorOperation", "MWAdaptorOperation"),
        ("tarn.mw.Model", "MWModel"),
        ("tarn.mw.StoredProcedure", "MWStoredProcedure"),
        ("tarn.mw.AdaptorContext", "MWAdaptorContext"),
        ("tarn.mw.Attribute", "MWAttribute"),
        ("tarn.mw.DatabaseOperation", "MWDatabaseOperation"),
        ("tarn.mw.DatabaseDataSource", "MWDatabaseDataSource"),
        ("tarn.mw.SQLQualifier", "MWSQLQualifier"),
        ("tarn.mw.AccessGenericFaultHandler", "MWAccessGenericFaultHandler"),
        ("tarn.mw.AccessArrayFaultHandler", "MWAccessArrayFaultHandler"),
        ("tarn.mw.DatabaseContext", "MWDatabaseContext"),
        ("tarn.mw.AdaptorChannel", "MWAdaptorChannel"),
        ("tarn.mw.Entity", "MWEntity"),
    ], 552, 26, 49),
    "MWControlJava": ([
        ("tarn.mw.TemporaryGlobalID", "MWTemporaryGlobalID"),
        ("tarn.mw.NullValue", "MWNull"),
        ("tarn.util.DateFormatter", "BXDateFormatter"),
        ("tarn.mw.GenericRecord", "MWGenericRecord"),
        ("tarn.mw.NotQualifier", "MWNotQualifier"),
        ("tarn.mw.KeyGlobalID", "MWKeyGlobalID"),
        ("tarn.mw.EditingContext", "MWEditingContext"),
        ("tarn.util.Notification", "BXNotification"),
        ("tarn.mw.KeyValueUnarchiver", "MWKeyValueUnarchiver"),
        ("tarn.mw.DataSource", "MWDataSource"),
        ("tarn.util.NumberFormatter", "BXNumberFormatter"),
        ("tarn.mw.SortOrdering", "MWSortOrdering"),
        ("tarn.mw.DelayedObserver", "MWDelayedObserver"),
        ("tarn.mw.GlobalID", "MWGlobalID"),
        ("tarn.mw.UndoManager", "MWUndoManager"),
        ("tarn.mw.ObjectStoreCoordinator", "MWObjectStoreCoordinator"),
        ("tarn.util.Formatter", "BXFormatter"),
        ("tarn.mw.CooperatingObjectStore", "MWCooperatingObjectStore"),
        ("tarn.util.NotificationCenter", "BXNotificationCenter"),
        ("tarn.util.AttributedString", "BXAttributedString"),
        ("tarn.mw.AndQualifier", "MWAndQualifier"),
        ("tarn.mw.DelayedObserverQueue", "MWDelayedObserverQueue"),
        ("tarn.mw.ObserverCenter", "MWObserverCenter"),
        ("tarn.mw.ClassDescription", "MWClassDescription"),
        ("tarn.mw.KeyComparisonQualifier", "MWKeyComparisonQualifier"),
        ("tarn.mw.KeyValueQualifier", "MWKeyValueQualifier"),
        ("tarn.mw.Qualifier", "MWQualifier"),
        ("tarn.mw.DetailDataSource", "MWDetailDataSource"),
        ("tarn.mw.FetchSpecification", "MWFetchSpecification"),
        ("tarn.mw.VectorDataSource", "MWArrayDataSource"),
        ("tarn.mw.CustomObject", "MWCustomObject"),
        ("tarn.util.DecimalNumberHandler", "BXDecimalNumberHandler"),
        ("tarn.mw.KeyValueArchiver", "MWKeyValueArchiver"),
        ("tarn.mw.ObserverProxy", "MWObserverProxy"),
        ("tarn.mw.FaultHandler", "MWFaultHandler"),
        ("tarn.mw.ObjectStore", "MWObjectStore"),
        ("tarn.mw.OrQualifier", "MWOrQualifier"),
    ], 465, 50, 40),
}

SIGNATURE = re.compile(r"\(([OTNYXZIH]*)\)([OTNYXZIH]?)")


def libraries():
    return {library.name: library for library in bindings_table.load_directory(TABLES)}


class BindingTableTest(unittest.TestCase):
    def test_each_library_binds_its_classes_in_order_with_its_counts(self):
        found = libraries()
        self.assertEqual(sorted(found), sorted(EXPECTED))
        for name, (classes, methods, constructors, mappings) in EXPECTED.items():
            with self.subTest(library=name):
                library = found[name]
                self.assertEqual([(c.java_name, c.native_class) for c in library.classes], classes)
                self.assertEqual(library.init_order, [native for _, native in classes])
                self.assertEqual(library.native_method_count, methods)
                self.assertEqual(library.constructor_count, constructors)
                self.assertEqual(len(library.mappings), mappings)

    def test_every_signature_is_well_formed_and_matches_its_operation(self):
        for library in libraries().values():
            for bound in library.classes:
                for method in bound.initialisers + bound.methods:
                    with self.subTest(java_class=bound.java_name, method=method.name):
                        match = SIGNATURE.fullmatch(method.signature)
                        self.assertIsNotNone(match)
                        self.assertEqual(method.operation.count(":"), len(match.group(1)))
                for constructor in bound.constructors:
                    with self.subTest(java_class=bound.java_name, constructor=constructor.descriptor):
                        self.assertEqual(constructor.initialiser.count(":"),
                                         len(constructor.arguments))

    def test_a_mapping_of_a_bound_method_names_the_operation_that_method_sends(self):
        for library in libraries().values():
            sent = {}
            for bound in library.classes:
                for method in bound.initialisers + bound.methods:
                    sent.setdefault(method.name, set()).add(method.operation)
            for mapping in library.mappings:
                if mapping.java_name in sent:
                    with self.subTest(library=library.name, mapping=mapping.java_name):
                        self.assertEqual(sent[mapping.java_name], {mapping.operation})

    def test_methods_whose_operation_differs_from_their_java_name(self):
        found = libraries()
        cases = [
            # library, Java class, native method, signature, static, operation
            ("MWControlJava", "tarn.mw.KeyGlobalID", "hashCode", "()I", False, "hash"),
            ("MWControlJava", "tarn.mw.KeyGlobalID", "equals", "(O)Z", False, "isEqual:"),
            ("MWControlJava", "tarn.mw.NullValue", "nullValue", "()O", True, "null"),
            ("MWControlJava", "tarn.mw.VectorDataSource", "setVector", "(O)", False, "setArray:"),
            ("MWControlJava", "tarn.util.Notification", "notificationWithNameAndbjectAndUserInfo",
             "(TOO)O", True, "notificationWithName:object:userInfo:"),
            ("MWControlJava", "tarn.util.AttributedString", "initUsingStringAndAttributes", "(TO)",
             False, "initUsingString:attributes:"),
            ("MWControlJava", "tarn.util.DecimalNumberHandler", "scale", "()H", False, "scale"),
            ("MWAccessJava", "tarn.mw.ModelGroup", "classDelegate", "()O", True, "delegate"),
            ("MWAccessJava", "tarn.mw.ModelGroup", "setClassDelegate", "(O)", True, "setDelegate:"),
            ("MWAccessJava", "tarn.mw.Relationship", "validateValue", "(O)X", False,
             "validateValueInArray:"),
            ("MWAccessJava", "tarn.mw.SQLExpression", "sqlPatternFromShellPatternWithEscapeCharacter",
             "(TH)T", True, "sqlPatternFromShellPattern:withEscapeCharacter:"),
            ("MWAccessJava", "tarn.mw.AdaptorChannel", "selectAttributesWithFetchSpecification",
             "(OOZO)", False, "selectAttributes:fetchSpecification:lock:entity:"),
        ]
        for library, java_class, name, signature, static, operation in cases:
            with self.subTest(java_class=java_class, method=name):
                bound = next(c for c in found[library].classes if c.java_name == java_class)
                method = next(m for m in bound.initialisers + bound.methods if m.name == name)
                self.assertEqual((method.signature, method.static, method.operation),
                                 (signature, static, operation))

    def test_constructors_give_their_native_method_and_argument_kinds(self):
        found = libraries()
        cases = [
            ("MWAccessJava", "tarn.mw.DatabaseChannel", "(Ltarn/mw/DatabaseContext;)",
             "initWithDatabaseContext", "O"),
            ("MWControlJava", "tarn.mw.SortOrdering", "(Ljava/lang/String;Ltarn/util/Selector;)",
             "initWithKey", "TY"),
            ("MWControlJava", "tarn.util.DecimalNumberHandler", "(ISZZZZ)",
             "initWithRoundingMode", "IHZZZZ"),
            ("MWControlJava", "tarn.mw.EditingContext", "()", "init", ""),
        ]
        for library, java_class, descriptor, native_method, kinds in cases:
            with self.subTest(java_class=java_class, constructor=descriptor):
                bound = next(c for c in found[library].classes if c.java_name == java_class)
                constructor = next(c for c in bound.constructors if c.descriptor == descriptor)
                self.assertEqual((constructor.native_method, constructor.arguments),
                                 (native_method, kinds))


class TableReaderTest(unittest.TestCase):
    HEAD = "library MWTestJava\nclass tarn.mw.Thing MWThing\n"

    def read(self, text):
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "Test.bindings"
            path.write_text(text)
            return bindings_table.load(path)

    def test_reads_a_small_table(self):
        library = self.read(self.HEAD + "  constructor (Ljava/lang/String;I) initWithName:size:\n"
                            "  # a comment\n"
                            "  method name ()T name byname\n"
                            "  static thingNamed (T)O thingNamed:\n"
                            "map thingNamedFor thingNamed:for:\n")
        self.assertEqual(library.name, "MWTestJava")
        [bound] = library.classes
        self.assertEqual((bound.package, bound.simple_name, bound.jvm_name),
                         ("tarn.mw", "Thing", "tarn/mw/Thing"))
        self.assertEqual([(m.name, m.signature, m.static, m.by_name) for m in bound.methods],
                         [("name", "()T", False, True), ("thingNamed", "(T)O", True, False)])
        self.assertEqual(bound.constructors[0].arguments, "TI")
        self.assertEqual(bound.native_method_count, 3)
        self.assertEqual([(m.java_name, m.operation) for m in library.mappings],
                         [("thingNamedFor", "thingNamed:for:")])

    def test_refuses_malformed_entries_naming_the_line(self):
        cases = [
            ("  method name (Q)T name\n", "signature of name '(Q)T' is malformed"),
            ("  method name (O)TT name:\n", "signature of name '(O)TT' is malformed"),
            ("  method name OT name:\n", "signature of name 'OT' is malformed"),
            ("  method name (OO)T name:\n", "operation 'name:' of name takes 1 arguments, not 2"),
            ("  static name ()O name:\n", "operation 'name:' of name takes 1 arguments, not 0"),
            ("  method name ()O na:me\n", "operation 'na:me' is malformed"),
            ("  method name ()O\n", "'method' takes 3 fields and an optional 'byname', not 2"),
            ("  method name ()O name later\n",
             "'method' takes 3 fields and an optional 'byname', not 4"),
            ("  initialiser initUsing (T) initUsing: byname\n", "'initialiser' takes 3 fields, not 4"),
            ("  method name ()O name\n  method name (O) name:\n",
             "native method 'name' of tarn.mw.Thing appears twice"),
            ("  constructor (J) initWithLong:\n", "constructor descriptor '(J)' is malformed"),
            ("  constructor (I) initWithSize:in:\n",
             "operation 'initWithSize:in:' of constructor (I) takes 2 arguments, not 1"),
            ("  constructor (I) init:\n  method init ()O init\n",
             "native method 'init' of tarn.mw.Thing appears twice"),
            ("  initialiser initUsing (T)O initUsing:\n", "initialiser initUsing answers a result"),
            ("  field count I\n", "unknown entry 'field'"),
            ("class tarn.mw.Other MWThing\n", "class tarn.mw.Other MWThing repeats the entry of line 2"),
            ("class tarn.other.Thing MWOther\n", "Java class name 'tarn.other.Thing' is malformed"),
            ("map a b\nmap c b\n", "map c b repeats the entry of line 3"),
            ("map a b\n  method name ()T name\n", "'method' outside a class"),
            ("library MWOtherJava\n", "a second library line"),
        ]
        for body, message in cases:
            with self.subTest(body=body):
                with self.assertRaises(bindings_table.TableError) as caught:
                    self.read(self.HEAD + body)
                self.assertRegex(str(caught.exception), r"Test\.bindings:\d+: " + re.escape(message) + "$")

    def test_refuses_entries_before_their_context(self):
        for text, message in [("class tarn.mw.Thing MWThing\n", ":1: 'class' before the library line"),
                              ("library MWTestJava\n  method name ()T name\n", ":2: 'method' outside a class"),
                              ("# nothing\n", ": no library line")]:
            with self.subTest(text=text):
                with self.assertRaises(bindings_table.TableError) as caught:
                    self.read(text)
                self.assertTrue(str(caught.exception).endswith(message), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
