// MWAdaptorTest.cpp - an adaptor loaded from its bundle: making it, its expression class, fetched values, the delegate.
//
// The recording adaptor of the build tree records the operations it receives ("recordedCalls",
// by name, since this program is not linked with the bundle's code).
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorException.h"
#include "adaptor/MWLoginPanel.h"
#include "adaptor/MWNoneAdaptor.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include "../../model/MWModelFixtures.h"

#include <gtest/gtest.h>

namespace {

Ref<MWAdaptor> recordingAdaptor() {
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("Recording"));
    EXPECT_TRUE(adaptor) << "the recording adaptor was not found in the build tree";
    return adaptor;
}

std::vector<std::string> recordedCalls(MWAdaptor* adaptor) {
    std::vector<std::string> out;
    Ref<BXObject> calls = adaptor->performSelector(BXSelectorFromString("recordedCalls"));
    for (BXString* call : BXEach<BXString>(BXCast<BXArray>(calls))) out.push_back(call->utf8());
    return out;
}

// The address of an object as messages print it: "0x" and every hexadecimal digit of a pointer.
std::string fullAddress(const void* object) {
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "0x%0*llx", int(2 * sizeof(void*)), static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
    return text;
}

// A delegate that takes over every fetched value.
class ValueDelegate : public BXObject {
    BX_CLASS(ValueDelegate, BXObject)
    static void registerOperations() {
        staticClass()->addMethod("adaptor:fetchedValueForValue:attribute:",
                                 BXFunction([](ValueDelegate*, MWAdaptor*, BXObject*, MWAttribute*) { return BXStr("delegated"); }));
    }
};
BX_DEFINE_CLASS(ValueDelegate, BXObject)

TEST(MWAdaptorTest, OnlyConcreteAdaptorClassesAllocate) {
    EXPECT_EQ(raisedReason([] { Ref<BXObject> adaptor = MWAdaptor::staticClass()->alloc(); }),
              "*** -alloc: Use +adaptorWithName: or +adaptorWithModel: to create an adaptor.");
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(adaptor->connectionDictionary(), nullptr);
    EXPECT_EQ(adaptor->contexts()->count(), 0u);
    EXPECT_TRUE(recordedCalls(adaptor).empty());
}

// What a concrete adaptor does not supply raises the must-implement error naming it; the
// placeholder adaptor answers the empty value instead.
TEST(MWAdaptorTest, OperationsAConcreteAdaptorMustSupply) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    std::string reason = raisedReason([&] { adaptor->isValidQualifierType(BXStr("TEXT"), nullptr); });
    EXPECT_EQ(reason, "isValidQualifierType:model: -- RecordingAdaptor " + fullAddress(adaptor.get()) +
                          ": class \"RecordingAdaptor\" must implement this operation of its abstract superclass \"MWAdaptor\"");
    adaptor->assertConnectionDictionaryIsValid();
    EXPECT_EQ(recordedCalls(adaptor), std::vector<std::string>{"assertConnectionDictionaryIsValid"});

    EXPECT_THROW(MWAdaptor::externalTypesWithModel(MWAdaptor::staticClass(), nullptr), BXException);
    EXPECT_EQ(MWAdaptor::externalTypesWithModel(MWNoneAdaptor::staticClass(), nullptr), nullptr);
    Ref<BXArray> types = MWAdaptor::externalTypesWithModel(adaptor->classObject(), nullptr);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->componentsJoinedByString(",")->utf8(), "INTEGER,TEXT,BLOB,TIMESTAMP");
    EXPECT_EQ(MWAdaptor::internalTypeForExternalType(adaptor->classObject(), BXStr("TIMESTAMP"), nullptr)->utf8(),
              "BXCalendarDate");
    EXPECT_THROW(MWAdaptor::internalTypeForExternalType(MWAdaptor::staticClass(), BXStr("TEXT"), nullptr), BXException);
}

// The registry's entry for the adaptor's class wins over the adaptor's own class, and is
// resolved again whenever the entry changes.
TEST(MWAdaptorTest, ExpressionClassFollowsTheRegistry) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    Ref<BXString> adaptorClass = BXStr("RecordingAdaptor");
    EXPECT_EQ(adaptor->expressionClass(), BXClassFromString("MWSQLExpression"));
    EXPECT_EQ(recordedCalls(adaptor), std::vector<std::string>{"defaultExpressionClass"});

    MWAdaptor::setExpressionClassName(BXStr("BXMutableString"), adaptorClass);
    EXPECT_EQ(adaptor->expressionClass(), BXMutableString::staticClass());
    EXPECT_EQ(recordedCalls(adaptor).size(), 1u);  // the registered class needs no default

    MWAdaptor::setExpressionClassName(BXStr("NoSuchExpression"), adaptorClass);
    std::string reason = raisedReason([&] { adaptor->expressionClass(); });
    EXPECT_EQ(reason, "expressionClass -- RecordingAdaptor " + fullAddress(adaptor.get()) +
                          ": Specified expression class 'NoSuchExpression' is not in memory");
    MWAdaptor::setExpressionClassName(nullptr, adaptorClass);
    EXPECT_EQ(adaptor->expressionClass(), BXClassFromString("MWSQLExpression"));

    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        std::string refused = raisedReason([&] { MWAdaptor::setExpressionClassName(BXStr("X"), name ? BXStr(name) : nullptr); });
        EXPECT_NE(refused.find(": Adaptor class name has nil or 0 length value"), std::string::npos) << refused;
    }
}

// Each kind of value goes to its own hook; null, values of attributes with a value factory and
// other kinds come back as they are, without a hook.
TEST(MWAdaptorTest, FetchedValuesGoToTheHookOfTheirKind) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    Ref<MWAttribute> name = make<MWAttribute>();
    name->setName(BXStr("name"));
    name->setWidth(3);
    Ref<MWAttribute> custom = make<MWAttribute>();
    custom->setName(BXStr("shape"));
    custom->setValueFactoryMethodName(BXStr("objectWithArchiveData:"));

    Ref<BXObject> array = BXArray::arrayWithStrings({"a"});
    struct Case {
        Ref<BXObject> value;
        MWAttribute* attribute;
        const char* hook;  // none: answered unchanged without a hook
    };
    const Case cases[] = {
        {BXStr("abcdef"), name, "fetchedValueForStringValue:attribute:"},
        {BXNumber::numberWithInt(7), name, "fetchedValueForNumberValue:attribute:"},
        {BXCalendarDate::calendarDate(), name, "fetchedValueForDateValue:attribute:"},
        {BXData::dataWithBytes("x", 1), name, "fetchedValueForDataValue:attribute:"},
        {Ref<BXObject>(MWNull::null()), name, nullptr},
        {BXStr("abcdef"), custom, nullptr},
        {array, name, nullptr},
    };
    for (const Case& c : cases) {
        size_t before = recordedCalls(adaptor).size();
        Ref<BXObject> fetched = adaptor->fetchedValueForValue(c.value, c.attribute);
        std::vector<std::string> calls = recordedCalls(adaptor);
        std::string what = c.value->description()->utf8();
        if (c.hook) {
            ASSERT_EQ(calls.size(), before + 1) << what;
            EXPECT_EQ(calls.back(), c.hook) << what;
        } else {
            EXPECT_EQ(calls.size(), before) << what;
            EXPECT_EQ(fetched, c.value) << what;
        }
    }
    // The hook's answer is the fetched value: the recording adaptor cuts strings to the width.
    EXPECT_EQ(BXCast<BXString>(adaptor->fetchedValueForValue(BXStr("abcdef"), name))->utf8(), "abc");
}

// A delegate that answers the value operation takes every value, null included; it is not
// owned, and once it has gone the adaptor's own conversion applies again.
TEST(MWAdaptorTest, TheDelegateTakesOverFetchedValues) {
    ValueDelegate::registerOperations();
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    Ref<MWAttribute> attribute = make<MWAttribute>();
    attribute->setName(BXStr("name"));
    {
        Ref<ValueDelegate> delegate = make<ValueDelegate>();
        adaptor->setDelegate(delegate);
        EXPECT_EQ(adaptor->delegate(), delegate);
        EXPECT_TRUE(adaptor->delegateRespondsTo(MWAdaptorDelegateProcessValue));
        EXPECT_EQ(BXCast<BXString>(adaptor->fetchedValueForValue(MWNull::null(), attribute))->utf8(), "delegated");
        EXPECT_TRUE(recordedCalls(adaptor).empty());
    }
    EXPECT_EQ(adaptor->delegate(), nullptr);
    EXPECT_FALSE(adaptor->delegateRespondsTo(MWAdaptorDelegateProcessValue));
    EXPECT_EQ(adaptor->fetchedValueForValue(MWNull::null(), attribute), MWNull::null());

    Ref<BXObject> plain = make<BXObject>();
    adaptor->setDelegate(plain);
    EXPECT_FALSE(adaptor->delegateRespondsTo(MWAdaptorDelegateProcessValue));
    EXPECT_EQ(BXCast<BXString>(adaptor->fetchedValueForValue(BXStr("x"), attribute))->utf8(), "x");
}

// A stand-in for the graphical application class: its shared application is there only while a
// test says so.
class BXApplication : public BXObject {
    BX_CLASS(BXApplication, BXObject)
    static inline Ref<BXObject> shared;
    static Ref<BXObject> sharedApplication() { return shared; }
    static void registerOperations() {
        staticClass()->addClassMethod(BXSelectorFromString("sharedApplication"), BXClassFunction(&sharedApplication));
    }
};
BX_DEFINE_CLASS(BXApplication, BXObject)

// The login panel is the recording adaptor's "LoginPanel.bundle", loaded once, and only in a
// graphical application.
TEST(MWAdaptorTest, LoginPanelsRunOnlyInAGraphicalApplication) {
    BXApplication::registerOperations();
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(MWAdaptor::sharedLoginPanelInstance(adaptor->classObject()), nullptr);
    EXPECT_EQ(adaptor->runLoginPanel(), nullptr);
    EXPECT_FALSE(adaptor->runLoginPanelAndValidateConnectionDictionary());

    BXApplication::shared = make<BXObject>();
    Ref<MWLoginPanel> panel = MWAdaptor::sharedLoginPanelInstance(adaptor->classObject());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->className(), "RecordingLoginPanel");
    EXPECT_EQ(MWAdaptor::sharedLoginPanelInstance(adaptor->classObject()), panel);
    Ref<BXDictionary> entered = adaptor->runLoginPanel();
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->stringForKey("adaptor")->utf8(), "Recording");
    EXPECT_EQ(entered->stringForKey("validated")->utf8(), "NO");
    EXPECT_TRUE(adaptor->runLoginPanelAndValidateConnectionDictionary());
    // An adaptor class whose bundle has no panel has none.
    EXPECT_EQ(MWAdaptor::sharedLoginPanelInstance(MWNoneAdaptor::staticClass()), nullptr);
    BXApplication::shared = nullptr;
}

}  // namespace

namespace {

// Text whose bytes are not valid in the database encoding is an adaptor failure naming where it
// was read, never a value of none that would read as NULL.
TEST(MWAdaptorTest, TextBytesInvalidInTheDatabaseEncodingRaise) {
    Ref<MWAdaptor> adaptor = recordingAdaptor();
    ASSERT_TRUE(adaptor);
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    MWAttribute* name = company->entityNamed("Employee")->attributeNamed("name");
    ASSERT_TRUE(name);
    const std::string invalidUTF8 = "Jos\xe9";  // Latin 1 bytes
    Ref<BXObject> valid = adaptor->newValueForTextBytes("Jos\xc3\xa9", 5, name);
    EXPECT_EQ(BXCast<BXString>(valid)->utf8(), "Jos\xc3\xa9");

    try {
        adaptor->newValueForTextBytes(invalidUTF8.data(), invalidUTF8.size(), name);
        ADD_FAILURE() << "invalid text was read";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(MWGeneralAdaptorException));
        EXPECT_EQ(e.reason()->utf8(), "text of attribute \"name\" of entity \"Employee\" is not valid in the database "
                                      "encoding \"" + BXString::localizedNameOfStringEncoding(BXStringEncodingUTF8)->utf8() + "\"");
    }
    // The same bytes are text in the encoding the connection dictionary names.
    adaptor->setConnectionDictionary(BXDictionary::dictionaryWithPairs(
        {{BXStr("databaseEncoding"), BXString::localizedNameOfStringEncoding(BXStringEncodingISOLatin1)}}));
    Ref<BXObject> latin1 = adaptor->newValueForTextBytes(invalidUTF8.data(), invalidUTF8.size(), name);
    EXPECT_EQ(BXCast<BXString>(latin1)->utf8(), "Jos\xc3\xa9");
}

}  // namespace
