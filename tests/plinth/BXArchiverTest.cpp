// BXArchiverTest.cpp - archiving values and coding objects, and reading them back.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A tree node: every kind of coder value, children, and a non-owning pointer to its parent,
// which is not archived but set again by the parent.
class Node : public BXObject, public BXCoding {
    BX_CLASS(Node, BXObject)
    Ref<BXString> name;
    long long number = 0;
    double ratio = 0;
    bool flag = false;
    std::string bytes;
    Ref<BXMutableArray> children = make<BXMutableArray>();
    // Not owned: the parent already owns its children through the array, and an owning pointer
    // back would form a cycle that reference counting cannot free.
    Node* parent = nullptr;

    // Returns a plain pointer to the new child. The local Ref ends with the call, so from then on
    // the array in children keeps the child alive, and the pointer is good as long as the child
    // stays in it.
    Node* addChild(const char* childName) {
        auto child = make<Node>();
        child->name = BXStr(childName);
        child->parent = this;
        children->addObject(child);
        return static_cast<Node*>(children->lastObject());
    }
    // Values are written without keys, so their order is the format: initWithCoder must read the
    // same kinds in the same order. The parent is left out here.
    void encodeWithCoder(BXCoder* coder) const override {
        coder->encodeObject(name);
        coder->encodeInt(number);
        coder->encodeDouble(ratio);
        coder->encodeBool(flag);
        // The length is passed along, so bytes after a NUL are archived too.
        coder->encodeBytes(bytes.data(), bytes.size());
        coder->encodeObject(children);
    }
    // Reads in the order encodeWithCoder wrote. Each node sets the parent of its direct children
    // only; a grandchild gets its parent when the child between them is decoded by this same
    // method. The root has no one to set its parent, so that stays null.
    Ref<BXObject> initWithCoder(BXCoder* coder) override {
        name = coder->decodeObjectOfClass<BXString>();
        number = coder->decodeInt();
        ratio = coder->decodeDouble();
        flag = coder->decodeBool();
        bytes = coder->decodeBytes();
        children = coder->decodeObjectOfClass<BXMutableArray>();
        for (BXObject* child : *children)
            if (auto node = BXCast<Node>(child)) node->parent = this;
        // The returned object is the one the decoder uses. Answering this keeps the object being
        // filled in; Singleton below answers a different one.
        return Ref<BXObject>(this);
    }
};
BX_DEFINE_CLASS(Node, BXObject)

// Decodes to one shared instance.
class Singleton : public BXObject, public BXCoding {
    BX_CLASS(Singleton, BXObject)
    static Singleton* shared() {
        // Made once, on the first call. The extra retain is never balanced, so the count cannot
        // fall to zero when the Refs handed out by initWithCoder go away.
        static Singleton* const instance = [] { auto s = new Singleton; s->retain(); return s; }();
        return instance;
    }
    void encodeWithCoder(BXCoder*) const override {}
    Ref<BXObject> initWithCoder(BXCoder*) override { return Ref<BXObject>(shared()); }
};
BX_DEFINE_CLASS(Singleton, BXObject)

// Writes `written` integers and reads `read` of them; records its archived version.
class Layout : public BXObject, public BXCoding {
    BX_CLASS(Layout, BXObject)
    static inline int written = 2, read = 2;
    // Differs from the version the fixture registers, so a decode that failed to set it would be
    // noticed.
    long long version = -2;
    std::vector<long long> values;
    // The values are multiples of ten by position: with written at 4 the archive holds 0, 10, 20
    // and 30.
    void encodeWithCoder(BXCoder* coder) const override {
        for (int i = 0; i < written; ++i) coder->encodeInt(i * 10);
    }
    // The number of values read is set apart from the number written, so a test can play a reader
    // older or newer than the archive.
    Ref<BXObject> initWithCoder(BXCoder* coder) override {
        version = coder->versionForClassName("Layout");
        for (int i = 0; i < read; ++i) values.push_back(coder->decodeInt());
        return Ref<BXObject>(this);
    }
};
BX_DEFINE_CLASS(Layout, BXObject)

// Adopts coding but is never registered for it.
class Unregistered : public BXObject, public BXCoding {
    BX_CLASS(Unregistered, BXObject)
    void encodeWithCoder(BXCoder*) const override {}
    Ref<BXObject> initWithCoder(BXCoder*) override { return Ref<BXObject>(this); }
};
BX_DEFINE_CLASS(Unregistered, BXObject)

class BXArchiverTest : public testing::Test {
protected:
    // The classes must be registered before a test archives them; Layout is registered with
    // version 3. The two counts are static and changed by a test, so they are set back here for
    // the next one.
    void SetUp() override {
        BXRegisterCodingClass<Node>();
        BXRegisterCodingClass<Singleton>();
        BXRegisterCodingClass<Layout>(3);
        Unregistered::staticClass();
        Layout::written = Layout::read = 2;
    }
    // The caller has to keep the returned Ref while it uses pointers cast from it, since the
    // decoded objects belong to that result.
    static Ref<BXObject> roundTrip(const BXObject* object) {
        return BXUnarchiver::unarchiveObjectWithData(BXArchiver::archivedDataWithRootObject(object));
    }
    // Returns the reason of the exception that f raises, and checks its name on the way. If
    // nothing is raised the caller gets a text that matches no expected reason, so the comparison
    // fails and says why.
    static std::string reasonOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(BXInvalidArgumentException)) << e.reason()->utf8();
            return e.reason()->utf8();
        }
        return "<no exception>";
    }
};

TEST_F(BXArchiverTest, RoundTripsValuesWithTheirClassesAndTypeCodes) {
    auto numberKey = BXNumber::numberWithInt(7);
    auto values = make<BXMutableArray>(BXArray::Storage{
        BXStr(""), BXStr("é€😀\n\"quoted\""), make<BXMutableString>("mutable"),
        BXNumber::numberWithChar(-3), BXNumber::numberWithShort(-300), BXNumber::numberWithInt(std::numeric_limits<int>::min()),
        BXNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()),
        BXNumber::numberWithLongLong(std::numeric_limits<long long>::min()), BXNumber::numberWithFloat(1.5f),
        BXNumber::numberWithDouble(-0.1), BXNumber::numberWithBool(true),
        BXData::dataWithBytes("\0\xff", 2), make<BXMutableData>(), BXArray::array(),
        BXDictionary::dictionaryWithPairs({{numberKey, BXStr("seven")}, {BXStr("nested"), BXArray::arrayWithStrings({"x"}).get()}}),
        make<BXMutableDictionary>(), BXSet::setWithObjects({BXStr("a"), BXStr("b")}), make<BXMutableSet>()});
    Ref<BXObject> again = roundTrip(values);
    auto array = BXCast<BXArray>(again);
    ASSERT_TRUE(array);
    EXPECT_TRUE(array->isMemberOfClass(BXMutableArray::staticClass()));
    ASSERT_EQ(array->count(), values->count());
    // Equality is not enough here: the class must match too, so that a mutable string does not
    // come back as an immutable one, and numbers must keep their type code, so that a short does
    // not come back as an int.
    for (size_t i = 0; i < values->count(); ++i) {
        BXObject* original = values->objectAtIndex(i);
        BXObject* decoded = array->objectAtIndex(i);
        EXPECT_TRUE(original->isEqual(decoded)) << i << ": " << original->description()->utf8();
        EXPECT_EQ(decoded->classObject(), original->classObject()) << i;
        if (auto n = BXCast<BXNumber>(original)) {
            EXPECT_EQ(BXCast<BXNumber>(decoded)->objCType(), n->objCType()) << i;
        }
    }
    EXPECT_TRUE(roundTrip(nullptr) == nullptr);
    // NaN is unequal even to itself, so it cannot be checked with an equality; the comparison
    // rules out that it came back as zero.
    EXPECT_TRUE(BXCast<BXNumber>(roundTrip(BXNumber::numberWithDouble(NAN)))->doubleValue() != 0);
}

TEST_F(BXArchiverTest, RoundTripsDecimalsDatesZonesAndFormatters) {
    Ref<BXTimeZone> paris = BXTimeZone::timeZoneWithName("Europe/Paris");
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithYear(2024, 7, 1, 12, 30, 0, paris);
    date->setMilliseconds(250);
    date->setCalendarFormat(BXStr("%d/%m/%Y %H:%M:%S.%F"));
    auto numbers = make<BXNumberFormatter>();
    numbers->setFormat(BXStr("$#,##0.00;zero;($#,##0.00)"));
    numbers->setDecimalSeparator(BXStr(","));
    numbers->setRoundingBehavior(BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(BXRoundBankers, 2, true, false, true, false));
    numbers->setMaximum(BXDecimalNumber::decimalNumberWithString("99.5"));
    // The order matters to the checks below, which go by index: 0 to 6 are compared as values, 7
    // is the number formatter and 8 the date formatter. The offset of -19800 seconds is five and a
    // half hours west.
    auto values = BXArray::arrayWithObjects({BXDecimalNumber::decimalNumberWithString("-1234.50").get(), BXDecimalNumber::notANumber().get(),
                                             BXDate::dateWithMicrosecondsSinceReferenceDate(-1).get(), date.get(), paris.get(),
                                             BXTimeZone::timeZoneForSecondsFromGMT(-19800).get(),
                                             paris->timeZoneDetailForDate(date).get(), numbers.get(),
                                             BXDateFormatter::dateFormatterWithDateFormat(BXStr("%Y"), true).get()});
    Ref<BXObject> decoded = roundTrip(values);
    auto again = BXCast<BXArray>(decoded);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->count(), values->count());
    // Stops before the two formatters, whose settings are checked one by one further down.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(values->objectAtIndex(i)->isEqual(again->objectAtIndex(i))) << values->objectAtIndex(i)->description()->utf8();
        EXPECT_EQ(again->objectAtIndex(i)->classObject(), values->objectAtIndex(i)->classObject()) << i;
    }
    EXPECT_EQ(BXCast<BXDecimalNumber>(again->objectAtIndex(0))->stringValue()->utf8(), "-1234.50");  // the scale too
    auto dateAgain = BXCast<BXCalendarDate>(again->objectAtIndex(3));
    EXPECT_EQ(dateAgain->description()->utf8(), "01/07/2024 12:30:00.250");
    EXPECT_EQ(dateAgain->timeZone(), paris.get());
    EXPECT_EQ(again->objectAtIndex(4), paris.get());  // zones come back as the shared zone

    auto numbersAgain = BXCast<BXNumberFormatter>(again->objectAtIndex(7));
    ASSERT_TRUE(numbersAgain);
    EXPECT_EQ(numbersAgain->format()->utf8(), "$#,##0.00;zero;($#,##0.00)");
    // Uses several restored settings at once. At scale 2, -12.345 is a tie, and bankers' rounding
    // goes to the even digit, so 12.34 and not 12.35; the comma is the decimal separator, and the
    // parentheses come from the negative part of the format.
    EXPECT_EQ(numbersAgain->stringForObjectValue(BXDecimalNumber::decimalNumberWithString("-12.345")).get()->utf8(), "($12,34)");
    EXPECT_TRUE(numbersAgain->maximum()->isEqual(numbers->maximum()));
    EXPECT_EQ(numbersAgain->roundingBehavior()->roundingMode(), BXRoundBankers);
    auto datesAgain = BXCast<BXDateFormatter>(again->objectAtIndex(8));
    ASSERT_TRUE(datesAgain);
    EXPECT_EQ(datesAgain->dateFormat()->utf8(), "%Y");
    EXPECT_TRUE(datesAgain->allowsNaturalLanguage());

    // Archives are outside input: a zone this system does not know or a decimal that is not
    // one is refused.
    auto tampered = [](const BXObject* object, std::string_view from, std::string_view to) {
        std::string bytes(BXArchiver::archivedDataWithRootObject(object)->view());
        // The replacements used here are as long as the text they replace, so the rest of the
        // archive stays where it was and the reader gets as far as the changed value. The text
        // must occur in the archive: replace raises std::out_of_range when find returns npos.
        bytes.replace(bytes.find(from), from.size(), to);
        return BXData::dataWithBytes(bytes.data(), bytes.size());
    };
    EXPECT_NE(reasonOf([&] { BXUnarchiver::unarchiveObjectWithData(tampered(paris, "Europe/Paris", "Europe/Pxris")); })
                  .find("unknown time zone \"Europe/Pxris\""),
              std::string::npos);
    EXPECT_NE(reasonOf([&] { BXUnarchiver::unarchiveObjectWithData(tampered(values->objectAtIndex(0), "1234", "12x4")); })
                  .find("\"-12x4.50\" is not a decimal number"),
              std::string::npos);
}

TEST_F(BXArchiverTest, KeepsSharedObjectsSharedAndEqualOnesApart) {
    auto shared = BXStr("shared");
    // The first and third places hold one object, the second an equal but separate one. The checks
    // compare pointers, since isEqual could not tell these cases apart.
    auto list = BXArray::arrayWithObjects({shared.get(), BXStr("shared").get(), shared.get()});
    auto outer = BXArray::arrayWithObjects({list.get(), list.get()});
    Ref<BXObject> again = roundTrip(outer);
    auto decoded = BXCast<BXArray>(again);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->objectAtIndex(0), decoded->objectAtIndex(1));
    auto inner = BXCast<BXArray>(decoded->objectAtIndex(0));
    EXPECT_EQ(inner->objectAtIndex(0), inner->objectAtIndex(2));
    EXPECT_NE(inner->objectAtIndex(0), inner->objectAtIndex(1));
}

TEST_F(BXArchiverTest, RebuildsCodingObjectsAndTheirBackPointers) {
    auto root = make<Node>();
    root->name = BXStr("root");
    root->number = -42;
    root->ratio = 2.25;
    root->flag = true;
    // The explicit length keeps the leading NUL; without it the string would be empty.
    root->bytes = std::string("\0raw", 4);
    Node* left = root->addChild("left");
    left->addChild("leaf");
    root->addChild("right");
    Ref<BXObject> again = roundTrip(root);
    auto decoded = BXCast<Node>(again);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name->utf8(), "root");
    EXPECT_EQ(decoded->number, -42);
    EXPECT_EQ(decoded->ratio, 2.25);
    EXPECT_TRUE(decoded->flag);
    EXPECT_EQ(decoded->bytes, std::string("\0raw", 4));
    EXPECT_EQ(decoded->parent, nullptr);
    ASSERT_EQ(decoded->children->count(), 2u);
    auto decodedLeft = BXCast<Node>(decoded->children->objectAtIndex(0));
    EXPECT_EQ(decodedLeft->parent, decoded);
    auto leaf = BXCast<Node>(decodedLeft->children->objectAtIndex(0));
    EXPECT_EQ(leaf->name->utf8(), "leaf");
    EXPECT_EQ(leaf->parent, decodedLeft);
}

TEST_F(BXArchiverTest, InitWithCoderMayAnswerAnotherObject) {
    // An instance other than the shared one, so finding the shared one after decoding proves that
    // the answer of initWithCoder was used.
    auto placeholder = make<Singleton>();
    // The same object stands in both places, so the replacement must also reach the second place,
    // where the archive refers to an object already met.
    Ref<BXObject> decoded = roundTrip(BXArray::arrayWithObjects({placeholder.get(), placeholder.get()}));
    auto array = BXCast<BXArray>(decoded);
    EXPECT_EQ(array->objectAtIndex(0), Singleton::shared());
    EXPECT_EQ(array->objectAtIndex(1), Singleton::shared());
}

TEST_F(BXArchiverTest, ReadsVersionsAndPassesOverValuesOfNewerLayouts) {
    // The archive holds 0, 10, 20 and 30 but the reader takes two values. The remaining two must
    // be passed over, or the string after the object would be read from the wrong position.
    Layout::written = 4;
    Ref<BXObject> decoded = roundTrip(BXArray::arrayWithObjects({make<Layout>().get(), BXStr("after").get()}));
    auto layout = BXCast<Layout>(BXCast<BXArray>(decoded)->objectAtIndex(0));
    EXPECT_EQ(layout->version, 3);
    EXPECT_EQ(layout->values, (std::vector<long long>{0, 10}));
    EXPECT_TRUE(BXCast<BXArray>(decoded)->objectAtIndex(1)->isEqual(BXStr("after")));

    Layout::written = 1;
    // Archived outside reasonOf, so that the exception caught below can come only from reading.
    // One value was written and the reader still asks for two.
    Ref<BXData> shortArchive = BXArchiver::archivedDataWithRootObject(make<Layout>());
    EXPECT_NE(reasonOf([&] { BXUnarchiver::unarchiveObjectWithData(shortArchive); })
                  .find("class \"Layout\" reads more values than the archive holds"),
              std::string::npos);
}

TEST_F(BXArchiverTest, RefusesWhatItCannotArchive) {
    auto cyclic = make<BXMutableArray>();
    auto holder = BXArray::arrayWithObjects({cyclic.get()});
    // Closes the cycle: the mutable array holds the immutable one, which holds the mutable array.
    // The error names the class of the object at which the cycle closes, here the root.
    cyclic->addObject(holder);
    auto selfOwning = make<Node>();
    selfOwning->children->addObject(selfOwning);
    struct {
        Ref<BXObject> root;
        const char* reason;
    } cases[] = {
        {make<Unregistered>(), "class \"Unregistered\" is not registered for archiving"},
        {make<BXNotificationCenter>(), "objects of class \"BXNotificationCenter\" cannot be archived"},
        {cyclic, "cannot archive a cycle through an object of class \"BXMutableArray\""},
        {selfOwning, "cannot archive a cycle through an object of class \"Node\""},
    };
    for (const auto& c : cases) EXPECT_EQ(reasonOf([&] { BXArchiver::archivedDataWithRootObject(c.root); }), c.reason);
    // The cycles are opened again by hand, because objects that own each other would never reach a
    // count of zero and would leak.
    cyclic->removeAllObjects();
    selfOwning->children->removeAllObjects();
}

}  // namespace
