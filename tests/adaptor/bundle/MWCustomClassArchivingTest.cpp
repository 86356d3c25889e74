// MWCustomClassArchivingTest.cpp - custom values kept in a column as archives, read back only into the value class.
#include "adaptor/MWCustomClassArchiving.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include "../../model/MWModelFixtures.h"

#include <gtest/gtest.h>

namespace {

// An attribute whose values are archived into the column, as a model declares one by name.
Ref<MWAttribute> archivedAttribute(std::string_view valueClass) {
    Ref<MWAttribute> attribute = make<MWAttribute>();
    attribute->setName(BXStr("shape"));
    attribute->setValueClassName(BXStr(valueClass));
    attribute->setValueFactoryMethodName(BXStr("objectWithArchiveData:"));
    attribute->setAdaptorValueConversionMethodName(BXStr("archiveData"));
    return attribute;
}

Ref<BXData> archiveOf(BXObject* value) {
    Ref<BXObject> data = value->performSelector(BXSelectorFromString("archiveData"));
    return Ref<BXData>(BXCast<BXData>(data));
}

TEST(MWCustomClassArchivingTest, ArchivedValuesComeBackOnlyAsTheAttributesValueClass) {
    Ref<BXArray> points = BXArray::arrayWithStrings({"0,0", "3,4"});
    Ref<MWAttribute> attribute = archivedAttribute("BXArray");
    Ref<BXObject> written = attribute->adaptorValueByConvertingAttributeValue(points);
    auto bytes = BXCast<BXData>(written);
    ASSERT_TRUE(bytes);
    Ref<BXObject> read = attribute->newValueForBytes(bytes->bytes(), bytes->length());
    EXPECT_TRUE(BXEqualObjects(read, points));

    // An archive of another class is refused, not handed out as an arbitrary object.
    Ref<BXData> dictionary = archiveOf(BXDictionary::dictionaryWithPairs({{BXStr("a"), BXStr("b")}}));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(raisedReason([&] { attribute->newValueForBytes(dictionary->bytes(), dictionary->length()); }),
              "value factory \"objectWithArchiveData:\" of attribute \"shape\" made a \"BXDictionary\", not a value of "
              "its class \"BXArray\"");
    // Bytes that are no archive say where they stop making sense.
    EXPECT_THROW(attribute->newValueForBytes("junk", 4), BXException);
    EXPECT_EQ(objectWithArchiveData(nullptr), nullptr);
}

}  // namespace
