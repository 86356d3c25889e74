// MWEditingContextArchivingTest.cpp - business objects archived by value and, context-relative,
// by global identifier; custom objects coded through their editing context's rules.
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

namespace {

// Name is read and written through readProperty and writeProperty, so the field is not touched
// directly even inside the class.
class Badge : public MWCustomObject {
    BX_CLASS(Badge, MWCustomObject)
    Ref<BXString> name() const { return readProperty(_name); }
    void setName(BXString* name) { writeProperty(_name, name); }

private:
    Ref<BXString> _name;
};
BX_DEFINE_CLASS(Badge, MWCustomObject)

class MWEditingContextArchivingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Done once per suite, since these registrations belong to the class; the description,
        // which TearDown discards, is registered again for each test.
        Badge::staticClass()->addMethod("name", BXMethod(&Badge::name));
        Badge::staticClass()->addMethod("setName:", MWSetter(&Badge::setName));
        BXRegisterCodingClass<Badge>(1);
    }
    void SetUp() override {
        badges = make<MWTableDescription>("Badge", std::initializer_list<std::string_view>{"name"},
                                          std::initializer_list<std::string_view>{},
                                          std::initializer_list<std::string_view>{});
        MWClassDescription::registerClassDescription(badges, Badge::staticClass());
    }
    void TearDown() override {
        // These settings are static and outlive a test. Without the reset, a later by-value test
        // would start with context-relative encoding still on.
        MWEditingContext::setUsesContextRelativeEncoding(false);
        MWEditingContext::setSubstitutionEditingContext(nullptr);
        MWClassDescription::invalidateClassDescriptionCache();
    }
    Ref<Badge> badge(const char* name) {
        auto made = make<Badge>();
        // The badge gets its description directly, but no editing context and no identifier, so it
        // belongs to no context until a test records it.
        made->initWithEditingContext(nullptr, badges, nullptr);
        made->setName(BXStr(name));
        return made;
    }
    Ref<MWTableDescription> badges;
};

TEST_F(MWEditingContextArchivingTest, ACustomObjectComesBackByValueWithItsDescription) {
    Ref<BXArray> both = BXArray::arrayWithObjects({badge("Ada").get(), badge("Bo").get()});
    Ref<BXObject> unarchived = BXUnarchiver::unarchiveObjectWithData(BXArchiver::archivedDataWithRootObject(both));
    auto back = BXCast<BXArray>(unarchived);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->count(), 2u);
    auto ada = BXCast<Badge>(back->objectAtIndex(0));
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->name()->utf8(), "Ada");
    // Compares pointers: the unarchived badge must hold the very description registered in SetUp,
    // not an equal copy.
    EXPECT_EQ(ada->classDescription().get(), badges.get());
    EXPECT_EQ(BXCast<Badge>(back->objectAtIndex(1))->name()->utf8(), "Bo");

    auto undescribed = make<Badge>();
    // SetUp registered a description for Badge, so it has to be dropped first. This object was
    // given none of its own either, and archiving it throws.
    MWClassDescription::invalidateClassDescriptionCache();
    EXPECT_THROW(BXArchiver::archivedDataWithRootObject(undescribed), BXException);
}

TEST_F(MWEditingContextArchivingTest, ContextRelativeEncodingArchivesTheIdentifier) {
    Ref<Badge> ada = badge("Ada");
    auto context = make<MWEditingContext>();
    context->init();
    Ref<BXNumber> seven = BXNumber::numberWithInt(7);
    // The identifier takes an array of key values and a count; here the array is this one pointer,
    // and seven keeps the number alive.
    BXObject* key = seven;
    Ref<MWKeyGlobalID> id = MWKeyGlobalID::globalIDWithEntityName(BXStr("Badge"), &key, 1);
    // Recording ties ada to the identifier Badge 7, so it must come before archiving.
    context->recordObject(ada, id);
    MWEditingContext::setUsesContextRelativeEncoding(true);
    Ref<BXData> archived = BXArchiver::archivedDataWithRootObject(ada);

    EXPECT_THROW(BXUnarchiver::unarchiveObjectWithData(archived), BXException);  // no substitution context
    MWEditingContext::setSubstitutionEditingContext(context);
    // The same archive that just failed now yields ada itself, looked up in the substitution
    // context, where by-value decoding would build a new badge.
    EXPECT_EQ(BXUnarchiver::unarchiveObjectWithData(archived).get(), ada.get());
    context->forgetObject(ada);
}

}  // namespace
