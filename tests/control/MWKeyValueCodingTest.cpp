// MWKeyValueCodingTest.cpp - key-value access on dictionaries, arrays, MWNull and registered classes.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A business class with public accessors for "name" and "age", public and stored accessors for
// "salary" (to show which one each kind of access picks), and a getter-only "title".
class Employee : public BXObject {
    BX_CLASS(Employee, BXObject)
    Ref<BXString> name() const { return _name; }
    void setName(BXString* name) { _name = name; }
    int age() const { return _age; }
    void setAge(int age) { _age = age; }
    // Not const, because each of the four salary accessors logs its selector in calls. The log is
    // how a test sees which of them was chosen, as they all work on the same field.
    Ref<BXNumber> salary() { calls.push_back("salary"); return _salary; }
    void setSalary(BXNumber* salary) { calls.push_back("setSalary:"); _salary = salary; }
    Ref<BXNumber> storedSalary() { calls.push_back("_salary"); return _salary; }
    void setStoredSalary(BXNumber* salary) { calls.push_back("_setSalary:"); _salary = salary; }
    // There is no setter to go with it, so a write to "title" finds no accessor and is treated
    // like a write to an unknown key.
    Ref<BXString> title() const { return BXStr("engineer"); }

    Ref<BXString> _name;
    int _age = 0;
    Ref<BXNumber> _salary;
    std::vector<std::string> calls;

    static void registerAccessors() {
        static bool done = false;
        // SetUp calls this before each test, but the class table is shared by the whole process,
        // so the methods are added just once.
        if (done) return;
        done = true;
        BXClass* cls = staticClass();
        cls->addMethod("name", BXMethod(&Employee::name));
        cls->addMethod("setName:", MWSetter(&Employee::setName));
        cls->addMethod("age", BXMethod(&Employee::age));
        cls->addMethod("setAge:", MWSetter(&Employee::setAge));
        cls->addMethod("salary", BXMethod(&Employee::salary));
        cls->addMethod("setSalary:", MWSetter(&Employee::setSalary));
        // Stored access looks for the key with a leading underscore. The names in the table decide
        // this; the C++ names of the two methods play no part.
        cls->addMethod("_salary", BXMethod(&Employee::storedSalary));
        cls->addMethod("_setSalary:", MWSetter(&Employee::setStoredSalary));
        cls->addMethod("title", BXMethod(&Employee::title));
    }
};
BX_DEFINE_CLASS(Employee, BXObject)

// A class that answers unbound keys itself: reads give the key back, writes are recorded, and
// none for a scalar becomes zero.
class Lenient : public Employee {
    BX_CLASS(Lenient, Employee)
    std::vector<std::string> unbound;

    // The three handlers are added to Lenient alone. Employee keeps the behaviour of raising, and
    // the tests compare the two. The function has its own flag because it fills a different class
    // table.
    static void registerHandlers() {
        static bool done = false;
        if (done) return;
        done = true;
        BXClass* cls = staticClass();
        // Answers the key itself, so an unbound read of "salry" gives the string "salry" instead
        // of an exception.
        cls->addMethod("handleQueryWithUnboundKey:", BXFunction([](Lenient*, BXString* key) { return Ref<BXString>(key); }));
        cls->addMethod("handleTakeValue:forUnboundKey:", BXFunction([](Lenient* self, BXObject*, BXString* key) {
            self->unbound.push_back(key->utf8());
        }));
        cls->addMethod("unableToSetNilForKey:", BXFunction([](Lenient* self, BXString* key) {
            // Starts an ordinary write with 0 in place of none. As 0 is a real number, the setter
            // accepts it and this handler is not called a second time.
            takeValue(self, BXNumber::numberWithInt(0).get(), key);
        }));
    }
};
BX_DEFINE_CLASS(Lenient, Employee)

class MWKeyValueCodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Employee::registerAccessors();
        Lenient::registerHandlers();
    }
};

// Runs f, expects it to raise an invalid-argument exception and returns the reason text. Another
// exception name is recorded as a failure but its reason is still returned. If nothing is raised,
// the failure is recorded and the result is empty. Exceptions of types other than BXException pass
// through.
std::string reasonOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException)) << e.what();
        return e.reason()->utf8();
    }
    ADD_FAILURE() << "no exception";
    return "";
}

// ---------------------------------------------------------------------------------------------
// Dictionaries, arrays and MWNull

TEST_F(MWKeyValueCodingTest, DictionaryEntriesAreKeys) {
    auto row = make<BXMutableDictionary>();
    row->setObject(BXStr("Ada"), "name");
    row->setObject(MWNull::null(), "phone");

    EXPECT_TRUE(BXEqualObjects(valueForKey(row, "name"), BXStr("Ada")));
    // An entry that holds MWNull is answered as it is, while a key without an entry gives a null
    // pointer.
    EXPECT_EQ(valueForKey(row, "phone"), MWNull::null());
    EXPECT_EQ(valueForKey(row, "missing"), nullptr);
    // Compares pointers: stored access to a dictionary gives the entry itself, just as plain
    // access does.
    EXPECT_EQ(storedValueForKey(row, BXStr("name").get()), row->objectForKey("name"));

    takeValue(row, BXStr("Grace").get(), "name");
    takeStoredValue(row, BXStr("x").get(), "extra");
    takeValue(row, nullptr, "phone");  // none removes the entry
    EXPECT_TRUE(BXEqualObjects(row->objectForKey("name"), BXStr("Grace")));
    EXPECT_TRUE(BXEqualObjects(row->objectForKey("extra"), BXStr("x")));
    EXPECT_EQ(row->objectForKey("phone"), nullptr);

    // A fixed dictionary can be read by key but must refuse a write with an exception that names
    // the key, not ignore it.
    auto fixed = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Ada")}});
    EXPECT_EQ(reasonOf([&] { takeValue(fixed, BXStr("Grace").get(), "name"); }),
              "cannot set key \"name\" of an immutable dictionary (BXDictionary)");
}

TEST_F(MWKeyValueCodingTest, KeyPathsWalkDictionariesArraysAndStopAtNull) {
    // The three staff members cover the cases of a path through an array: a has a department, b
    // has MWNull for it, and c has no entries at all.
    auto dept = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("R&D")}});
    auto a = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("a")}, {BXStr("dept"), dept}});
    auto b = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("b")}, {BXStr("dept"), MWNull::null()}});
    auto c = BXDictionary::dictionary();  // no entries at all
    auto company = BXDictionary::dictionaryWithPairs(
        {{BXStr("boss"), a}, {BXStr("staff"), BXArray::arrayWithObjects({a, b, c})}, {BXStr("none"), MWNull::null()}});

    EXPECT_TRUE(BXEqualObjects(valueForKeyPath(company, "boss.dept.name"), BXStr("R&D")));
    // The array passes the rest of the path to each element. c has no name and contributes MWNull,
    // so the result keeps one entry per element in the same order: "a", "b", MWNull.
    EXPECT_TRUE(BXEqualObjects(valueForKeyPath(company, BXStr("staff.name").get()),
                               BXArray::arrayWithObjects({BXStr("a"), BXStr("b"), MWNull::null()})));
    // Through an array and a missing value on the way: each element answers its own way.
    EXPECT_TRUE(BXEqualObjects(valueForKeyPath(company, "staff.dept.name"),
                               BXArray::arrayWithObjects({BXStr("R&D"), MWNull::null(), MWNull::null()})));
    // MWNull in the middle of a path ends the walk with a null pointer, the same answer as for a
    // missing key on the next line.
    EXPECT_EQ(valueForKeyPath(company, "none.name"), nullptr);
    EXPECT_EQ(valueForKeyPath(company, "missing.name"), nullptr);
    EXPECT_EQ(valueForKeyPath(company, "none"), MWNull::null());  // the last key answers as stored
    EXPECT_EQ(valueForKeyPath(nullptr, "boss.name"), nullptr);
    EXPECT_EQ(valueForKey(MWNull::null(), "name"), nullptr);
}

TEST_F(MWKeyValueCodingTest, WritingThroughKeyPaths) {
    auto inner = make<BXMutableDictionary>();
    auto person = make<Employee>();
    // The outer dictionary is immutable, which does no harm here: a path write changes just the
    // object that the last key belongs to and reads its way there.
    auto outer = BXDictionary::dictionaryWithPairs({{BXStr("inner"), inner}, {BXStr("person"), person},
                                                    {BXStr("gone"), MWNull::null()}});
    takeValueForKeyPath(outer, BXStr("deep").get(), "inner.value");
    takeValueForKeyPath(outer, BXStr("Ada").get(), BXStr("person.name").get());
    // The walk ends at MWNull before the last key, so the value is dropped without an exception.
    // The next line does the same for a key that is missing.
    takeValueForKeyPath(outer, BXStr("lost").get(), "gone.name");     // nothing to write into
    takeValueForKeyPath(outer, BXStr("lost").get(), "missing.name");
    EXPECT_TRUE(BXEqualObjects(inner->objectForKey("value"), BXStr("deep")));
    EXPECT_TRUE(BXEqualObjects(person->name(), BXStr("Ada")));
}

// ---------------------------------------------------------------------------------------------
// Registered classes

TEST_F(MWKeyValueCodingTest, AccessorsAreFoundInTheClassTable) {
    auto e = make<Employee>();
    takeValue(e, BXStr("Ada").get(), "name");
    // The number is unboxed for the int setter, and the getter's result is boxed again on reading.
    // The check below therefore compares by value, not by address.
    takeValue(e, BXNumber::numberWithInt(36).get(), "age");
    EXPECT_TRUE(BXEqualObjects(valueForKey(e, "name"), BXStr("Ada")));
    EXPECT_TRUE(BXEqualObjects(valueForKey(e, "age"), BXNumber::numberWithInt(36)));
    EXPECT_TRUE(BXEqualObjects(valueForKey(e, "title"), BXStr("engineer")));
    // Inherited accessors are found; MWNull is stored as none.
    auto l = make<Lenient>();
    takeValue(l, BXStr("Bo").get(), "name");
    EXPECT_TRUE(BXEqualObjects(l->name(), BXStr("Bo")));
    // The setter takes a string object, so MWNull has to be turned into a null pointer before the
    // call.
    takeValue(l, MWNull::null(), "name");
    EXPECT_EQ(l->name(), nullptr);
}

TEST_F(MWKeyValueCodingTest, StoredAccessPrefersUnderscoreAccessors) {
    auto e = make<Employee>();
    auto money = BXNumber::numberWithInt(100);
    // Four accesses, one of each kind, should leave four different names in calls, in this order.
    // Any access that picked the wrong accessor, or called two, would change the list.
    takeValue(e, money.get(), "salary");
    valueForKey(e, "salary");
    takeStoredValue(e, money.get(), "salary");
    storedValueForKey(e, "salary");
    EXPECT_EQ(e->calls, (std::vector<std::string>{"setSalary:", "salary", "_setSalary:", "_salary"}));
    // Without stored forms, stored access falls back to the public accessors.
    takeStoredValue(e, BXStr("Ada").get(), "name");
    // name has no underscore accessors, so both the stored write before this line and the stored
    // read have to use setName: and name.
    EXPECT_TRUE(BXEqualObjects(storedValueForKey(e, "name"), BXStr("Ada")));
}

TEST_F(MWKeyValueCodingTest, UnboundKeysAndNoneForScalarsRaiseUnlessHandled) {
    auto e = make<Employee>();
    EXPECT_EQ(reasonOf([&] { valueForKey(e, "salry"); }), "class \"Employee\" has no key named \"salry\"");
    EXPECT_EQ(reasonOf([&] { takeValue(e, BXStr("x").get(), "salry"); }),
              "class \"Employee\" has no key named \"salry\"");
    EXPECT_EQ(reasonOf([&] { takeValue(e, BXStr("x").get(), "title"); }),  // read-only
              "class \"Employee\" has no key named \"title\"");
    // A colon belongs to selectors and not to keys. "age:" must be refused as an unknown key
    // instead of being taken for a method that expects an argument.
    EXPECT_EQ(reasonOf([&] { valueForKey(e, "age:"); }), "class \"Employee\" has no key named \"age:\"");
    // Starts from a value other than 0, so that a refused write which still reset the field would
    // be noticed at the end.
    e->setAge(7);
    EXPECT_EQ(reasonOf([&] { takeValue(e, nullptr, "age"); }),
              "cannot set scalar key \"age\" of class \"Employee\" to null");
    // There is no _setAge: accessor, so the stored write falls back to setAge:. MWNull counts as
    // none and meets the same refusal as a null pointer.
    EXPECT_EQ(reasonOf([&] { takeStoredValue(e, MWNull::null(), "age"); }),
              "cannot set scalar key \"age\" of class \"Employee\" to null");
    EXPECT_EQ(e->age(), 7);
    // The cast chooses the overload that takes a string object, as a bare nullptr would not say
    // which one is meant.
    EXPECT_EQ(reasonOf([&] { valueForKey(e, static_cast<BXString*>(nullptr)); }), "operation \"valueForKey:\" needs a key");

    auto l = make<Lenient>();
    EXPECT_TRUE(BXEqualObjects(valueForKey(l, "salry"), BXStr("salry")));
    takeValue(l, BXStr("x").get(), "salry");
    EXPECT_EQ(l->unbound, std::vector<std::string>{"salry"});
    l->setAge(7);
    // None cannot go into an int, so unableToSetNilForKey: is called and writes 0 instead. The age
    // goes from 7 to 0.
    takeValue(l, nullptr, "age");
    EXPECT_EQ(l->age(), 0);
}

TEST_F(MWKeyValueCodingTest, AccessorLookupsFollowRegistrationAndInternNoUnknownKey) {
    // A looked-up accessor that is replaced, and a key that was unbound when first asked for and
    // gains an accessor afterwards (a new key in every repetition), are found as they are now.
    auto e = make<Employee>();
    BXClass* cls = Employee::staticClass();
    cls->addMethod("motto", BXFunction([](Employee*) { return BXStr("first"); }));
    EXPECT_TRUE(BXEqualObjects(valueForKey(e, "motto"), BXStr("first")));
    // Replaces an accessor that has already been used once. A lookup that remembered the old
    // method and did not notice the change would still answer "first".
    cls->addMethod("motto", BXFunction([](Employee*) { return BXStr("second"); }));
    EXPECT_TRUE(BXEqualObjects(valueForKey(e, "motto"), BXStr("second")));
    // Methods added to the class table stay for the life of the process. A repeated run therefore
    // needs an unused key, lateKey0, then lateKey1 and so on, or the key would already be bound
    // when first asked for.
    static int repetition = 0;
    std::string late = "lateKey" + std::to_string(repetition++);
    // The failed lookup has to come before the method is added, since the point is that a
    // remembered "not found" must not hide the new accessor.
    EXPECT_EQ(reasonOf([&] { valueForKey(e, late); }),
              "class \"Employee\" has no key named \"" + late + "\"");
    cls->addMethod(late, BXFunction([](Employee*) { return BXStr("late"); }));
    EXPECT_TRUE(BXEqualObjects(valueForKey(e, late), BXStr("late")));

    // Asking for keys that no class has leaves no selector behind.
    reasonOf([&] { valueForKey(e, "mispeltKey"); });
    reasonOf([&] { takeValue(e, BXStr("x").get(), "mispeltKey"); });
    reasonOf([&] { takeStoredValue(e, BXStr("x").get(), "mispeltKey"); });
    // These are the four names that a lookup of this key would try: plain and underscored getter,
    // plain and underscored setter, the setters with a capital after "set". Selectors are shared
    // by the whole process, so no other test may use this key.
    for (const char* name : {"mispeltKey", "_mispeltKey", "setMispeltKey:", "_setMispeltKey:"})
        EXPECT_FALSE(BXExistingSelector(name)) << name;
}

// ---------------------------------------------------------------------------------------------
// Many keys, calls by name

TEST_F(MWKeyValueCodingTest, ValuesForKeysAndBack) {
    auto e = make<Employee>();
    e->setName(BXStr("Ada"));
    // salary was never set and appears as MWNull, since a dictionary cannot hold none; age appears
    // as the boxed number 0.
    auto values = valuesForKeys(e, BXArray::arrayWithStrings({"name", "salary", "age"}));
    EXPECT_TRUE(BXEqualObjects(values, BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Ada")},
                                                                         {BXStr("salary"), MWNull::null()},
                                                                         {BXStr("age"), BXNumber::numberWithInt(0)}})));
    auto copy = make<Employee>();
    // The dictionary made by valuesForKeys can be written back as it stands: MWNull turns into
    // none again on the way to the setter.
    takeValuesFromDictionary(copy, values);  // MWNull salary becomes none
    EXPECT_TRUE(BXEqualObjects(copy->name(), BXStr("Ada")));
    EXPECT_EQ(copy->_salary, nullptr);
    takeStoredValuesFromDictionary(copy, BXDictionary::dictionaryWithPairs({{BXStr("salary"), BXNumber::numberWithInt(5)}}));
    // Looks at the last entry only, because the plain write above has already logged "setSalary:".
    EXPECT_EQ(copy->calls.back(), "_setSalary:");

    // The array holds a number where a key string is expected. The exception must name the
    // offending key and the operation it was given to.
    auto badKeys = BXArray::arrayWithObjects({BXNumber::numberWithInt(1)});
    EXPECT_EQ(reasonOf([&] { valuesForKeys(e, badKeys); }), "key 1 given to \"valuesForKeys:\" is not a string");
}

TEST_F(MWKeyValueCodingTest, OperationsAnswerCallsByName) {
    auto e = make<Employee>();
    e->setName(BXStr("Ada"));
    auto wrapper = BXDictionary::dictionaryWithPairs({{BXStr("who"), e}});
    EXPECT_TRUE(BXEqualObjects(wrapper->performSelector(BXSelectorFromString("valueForKeyPath:"), {BXStr("who.name").get()}),
                               BXStr("Ada")));
    // The arguments follow the parts of the selector, so the value comes first and the key second.
    e->performSelector(BXSelectorFromString("takeValue:forKey:"), {BXStr("Bo").get(), BXStr("name").get()});
    EXPECT_TRUE(BXEqualObjects(e->name(), BXStr("Bo")));
    // Asks an ordinary string, which has nothing registered by this file, so the operations must
    // come with objects in general and not from Employee or Lenient. The list includes the three
    // handlers that Lenient replaces.
    for (const char* selector : {"valueForKey:", "takeValue:forKey:", "storedValueForKey:", "takeStoredValue:forKey:",
                                 "valueForKeyPath:", "takeValue:forKeyPath:", "valuesForKeys:",
                                 "takeValuesFromDictionary:", "takeStoredValuesFromDictionary:",
                                 "handleQueryWithUnboundKey:", "handleTakeValue:forUnboundKey:", "unableToSetNilForKey:"})
        EXPECT_TRUE(BXStr("s")->respondsToSelector(BXSelectorFromString(selector))) << selector;
}

}  // namespace
