// BXUnarchiverTest.cpp - archives from outside: every fault raises, nothing crashes.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A coding object holding two objects and an integer.
class Pair : public BXObject, public BXCoding {
    BX_CLASS(Pair, BXObject)
    Ref<BXObject> first, second;
    long long count = 0;
    // The coder calls take no key, so order is all that links the two methods: object, integer,
    // object here must match the reads in initWithCoder.
    void encodeWithCoder(BXCoder* coder) const override {
        coder->encodeObject(first);
        coder->encodeInt(count);
        coder->encodeObject(second);
    }
    Ref<BXObject> initWithCoder(BXCoder* coder) override {
        first = coder->decodeObject();
        count = coder->decodeInt();
        second = coder->decodeObject();
        return Ref<BXObject>(this);
    }
};
BX_DEFINE_CLASS(Pair, BXObject)

// Default-constructible, so its class can make instances, but never registered for coding.
class Bystander : public BXObject, public BXCoding {
    BX_CLASS(Bystander, BXObject)
    static inline int made = 0;
    // Counts constructions, so NamesEachFault can check that an archive naming this class is
    // refused before an instance is made.
    Bystander() { ++made; }
    void encodeWithCoder(BXCoder*) const override {}
    Ref<BXObject> initWithCoder(BXCoder*) override { return Ref<BXObject>(this); }
};
BX_DEFINE_CLASS(Bystander, BXObject)

class BXUnarchiverTest : public testing::Test {
protected:
    // Runs before each test, so registering Pair again with the same version has to be harmless.
    void SetUp() override {
        BXRegisterCodingClass<Pair>(1);
        // Asks for the class without registering it for coding: the cases expect Bystander to be
        // refused as unregistered, not as unknown.
        Bystander::staticClass();
    }

    // Unarchives `bytes`; answers the reason of the exception, or "" when it decodes.
    static std::string reasonFor(std::string_view bytes) {
        try {
            BXUnarchiver::unarchiveObjectWithData(BXData::dataWithBytes(bytes.data(), bytes.size()));
        } catch (const BXException& e) {
            // A wrong exception name fails the test but still answers the reason; an exception of
            // another type passes through and fails the test in gtest.
            EXPECT_TRUE(e.hasName(BXInvalidArgumentException)) << e.reason()->utf8();
            return e.reason()->utf8();
        }
        return "";
    }

    static std::string sampleArchive() {
        auto pair = make<Pair>();
        pair->first = BXDictionary::dictionaryWithPairs({{BXStr("k"), BXNumber::numberWithDouble(1.5)}});
        // The dictionary already held as `first` goes in again, so the archive must cope with one
        // object reached by two paths.
        pair->second = BXArray::arrayWithObjects({pair->first.get(), BXData::dataWithBytes("ab", 2).get(),
                                                  BXSet::setWithObjects({BXStr("s")}).get()});
        pair->count = -5;
        // Copies the bytes into a string of its own, because the view does not keep the archived
        // data alive.
        return std::string(BXArchiver::archivedDataWithRootObject(pair)->view());
    }
};

TEST_F(BXUnarchiverTest, EveryTruncationOrChangedByteRaisesOrDecodes) {
    std::string archive = sampleArchive();
    // The intact archive must decode first, or the failures expected below would prove nothing
    // about truncation.
    ASSERT_EQ(reasonFor(archive), "");
    for (size_t length = 0; length < archive.size(); ++length)
        EXPECT_NE(reasonFor(archive.substr(0, length)), "") << "truncated to " << length;
    for (size_t i = 0; i < archive.size(); ++i) {
        // Where b equals the byte already there, the archive is unchanged and decodes, so no
        // single outcome can be expected.
        for (unsigned char b : {0x00, 0x01, 0x0E, 0x7F, 0x80, 0xFF}) {
            std::string changed = archive;
            changed[i] = static_cast<char>(b);
            reasonFor(changed);  // either result is fine; a crash or another exception is not
        }
    }
}

TEST_F(BXUnarchiverTest, NamesEachFault) {
    using namespace std::string_literals;
    // The s suffix keeps zero bytes that a plain C string would end at. Some cases split their
    // literals because a hex escape swallows any hex digits after it: "\x05" followed directly by
    // "ab" would be read as one escape.
    const std::string header = "BXAR\x01"s;
    struct {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {""s, "not an archive at byte 0"},
        {"BXAR\x02\x00"s, "unknown archive format version 2 at byte 5"},
        {header + "\x00\x00"s, "bytes after the root object at byte 6"},
        {header + "\x42"s, "found an unknown tag where an object was expected at byte 5"},
        {header + "\x10\x01"s, "found a boolean where an object was expected at byte 5"},
        {header + "\x02\x05"s "ab"s, "length of a string beyond the end of the archive at byte 7"},
        {header + "\x02\x02\xC3\x28"s, "string is not valid UTF-8 at byte 9"},
        {header + "\x07\xFF\xFF\xFF\xFF\x0F"s, "count of array elements beyond the end of the archive at byte 11"},
        {header + "\x07\x01\x00"s, "none as an array element at byte 7"},
        {header + "\x07\x01\x01\x00"s, "reference to an object from inside itself (a cycle) at byte 9"},
        {header + "\x0D\x00\x04Pair\x01\x01\x00"s, "reference to an object from inside itself (a cycle) at byte 15"},
        {header + "\x07\x01\x01\x05"s, "reference to an object not yet decoded at byte 9"},
        {header + "\x04z\x00\x01"s, "unknown number type code at byte 7"},
        {header + "\x04i\x07\x01"s, "unknown number kind at byte 8"},
        {header + "\x04i\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F"s, "number too large at byte 18"},
        {header + "\x0D\x00\x07NoClass\x00\x0E"s, "unknown class \"NoClass\" at byte 16"},
        {header + "\x0D\x00\x09"s "Bystander\x00\x0E"s, "class \"Bystander\" is not registered for archiving at byte 18"},
        {header + "\x0D\x00\x07"s "BXArray\x00\x0E"s, "class \"BXArray\" is not registered for archiving at byte 16"},
        {header + "\x0D\x03\x0E"s, "reference to an unnamed class at byte 7"},
        {header + "\x0D\x00\x04Pair\x01\x00\x0E"s, "class \"Pair\" reads more values than the archive holds at byte 14"},
        {header + "\x0D\x00\x04Pair\x01\x00\x12"s, "expected an integer, found a double at byte 14"},
    };
    for (const auto& c : cases) EXPECT_EQ(reasonFor(c.bytes), c.reason);
    EXPECT_EQ(Bystander::made, 0);
}

TEST_F(BXUnarchiverTest, RefusesNestingDeeperThanArchivesHold) {
    std::string deep = "BXAR\x01";
    for (int i = 0; i < 100000; ++i) deep.append("\x07\x01");
    // Each level takes two bytes after the five of the header, so byte 1029 is 5 + 2 * 512:
    // decoding stops after 512 levels, long before the input runs out.
    EXPECT_EQ(reasonFor(deep), "objects nested too deeply at byte 1029");
    // Null data answers no object and raises nothing, unlike empty data, which is refused as not
    // an archive.
    EXPECT_FALSE(BXUnarchiver::unarchiveObjectWithData(nullptr));
}

}  // namespace
