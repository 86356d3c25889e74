// MWClassDescriptionTest.cpp - the class-description registry, neutral answers and validation exceptions.
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plain object, which has a description only through the registry. Gadget below derives from
// MWEnterpriseObject, so classDescription is tried on both kinds of object.
class Widget : public BXObject {
    BX_CLASS(Widget, BXObject)
};
BX_DEFINE_CLASS(Widget, BXObject)

class Gadget : public MWEnterpriseObject {
    BX_CLASS(Gadget, MWEnterpriseObject)
};
BX_DEFINE_CLASS(Gadget, MWEnterpriseObject)

class MWClassDescriptionTest : public ::testing::Test {
protected:
    // The registry is shared by the whole process. Without this, a description left by one test
    // would be found by the next, and a lookup meant to post a notification would stay silent.
    void TearDown() override { MWClassDescription::invalidateClassDescriptionCache(); }
    // Makes a new description on each call, so comparing pointers tells two descriptions of the
    // same entity apart.
    static Ref<MWTableDescription> described(std::string_view entity) {
        return make<MWTableDescription>(entity, std::initializer_list<std::string_view>{"name"},
                                        std::initializer_list<std::string_view>{},
                                        std::initializer_list<std::string_view>{});
    }
};

TEST_F(MWClassDescriptionTest, RegistryFindsDescriptionsByClassAndEntityName) {
    auto widgets = described("Widget"), gadgets = described("Gadget"), records = described("Note");
    // One call files the description under both its class and its entity name, as the lookups
    // below show.
    MWClassDescription::registerClassDescription(widgets, Widget::staticClass());
    MWClassDescription::registerClassDescription(gadgets, Gadget::staticClass());
    MWClassDescription::registerClassDescription(records, nullptr);  // generic records: no class

    EXPECT_EQ(MWClassDescription::classDescriptionForClass(Widget::staticClass()), widgets.get());
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Widget"), widgets.get());
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName(BXStr("Note").get()), records.get());
    // BXObject is the superclass of Widget, but describing a subclass does not describe its
    // parent. With nobody observing the notifications, a missing description is simply answered as
    // null.
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(BXObject::staticClass()), nullptr);
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(nullptr), nullptr);
    // Any object answers the description of its class; an enterprise object its own.
    EXPECT_EQ(classDescription(make<Widget>()), widgets.get());
    EXPECT_EQ(classDescription(make<Gadget>()), gadgets.get());
    EXPECT_EQ(classDescription(nullptr), nullptr);

    auto replacement = described("Widget");
    // Registering the same class and entity again replaces the earlier description under both
    // keys; neither lookup may still give the old one.
    MWClassDescription::registerClassDescription(replacement, Widget::staticClass());
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(Widget::staticClass()), replacement.get());
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Widget"), replacement.get());

    MWClassDescription::invalidateClassDescriptionCache();
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(Widget::staticClass()), nullptr);
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Note"), nullptr);
    // A null class is allowed, as for "Note" above, but a null description raises.
    EXPECT_THROW(MWClassDescription::registerClassDescription(nullptr, Widget::staticClass()), BXException);
}

// Looks into the registry as it goes away, as a description that unregisters its partners would.
class LookingDescription : public MWTableDescription {
public:
    using MWTableDescription::MWTableDescription;
    // Runs when the last reference goes. The lookup enters the registry again, so it can only
    // finish if the registry's lock is not held at that moment.
    ~LookingDescription() override { foundOnDestruction = MWClassDescription::classDescriptionForEntityName("Widget"); }
    // Static because the result must outlive the object that finds it. It keeps a counted
    // reference, so the test clears it at the end; otherwise the replacement would live on until
    // the process exits.
    static inline Ref<MWClassDescription> foundOnDestruction;
};

TEST_F(MWClassDescriptionTest, AReplacedDescriptionIsReleasedOutsideTheRegistryLock) {
    // Passed as a temporary so that the registry holds the only reference. A local variable here
    // would keep the description alive, and its destructor would not run during the replacement
    // below.
    MWClassDescription::registerClassDescription(
        make<LookingDescription>("Widget", std::initializer_list<std::string_view>{"name"},
                                 std::initializer_list<std::string_view>{}, std::initializer_list<std::string_view>{}),
        Widget::staticClass());
    auto replacement = described("Widget");
    MWClassDescription::registerClassDescription(replacement, Widget::staticClass());  // would deadlock under the lock
    // The destructor already found the new description, so the registry puts the replacement in
    // place before it lets the old one go.
    EXPECT_EQ(LookingDescription::foundOnDestruction, replacement.get());
    LookingDescription::foundOnDestruction = nullptr;
}

TEST_F(MWClassDescriptionTest, MissingDescriptionsAreAskedForByNotification) {
    // Stands in for the models: describes Widget and the entity "Note" when asked, once each.
    std::vector<std::string> asked;
    // Made before the observers, whose blocks capture these variables and the list by reference.
    auto widgets = described("Widget"), notes = described("Note");
    BXNotificationCenter* center = BXNotificationCenter::defaultCenter();
    Ref<BXObject> forClass = center->addObserverForName(
        MWClassDescriptionNeededForClassNotification, nullptr, [&](BXNotification* n) {
            // The notification's object is the name of the class as a string, not the class
            // itself, so the observer turns it back into a class before registering.
            auto name = BXCast<BXString>(n->object());
            asked.push_back("class " + name->utf8());
            if (name->isEqualToString("Widget"))
                MWClassDescription::registerClassDescription(widgets, BXClassFromString(name));
        });
    Ref<BXObject> forEntity = center->addObserverForName(
        MWClassDescriptionNeededForEntityNameNotification, nullptr, [&](BXNotification* n) {
            auto name = BXCast<BXString>(n->object());
            asked.push_back("entity " + name->utf8());
            if (name->isEqualToString("Note")) MWClassDescription::registerClassDescription(notes, nullptr);
        });

    // The first lookup finds nothing, posts the notification, and looks again after the observer
    // has registered the description. The second finds it at once and asks nobody.
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(Widget::staticClass()), widgets.get());
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(Widget::staticClass()), widgets.get());
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Note"), notes.get());
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Widget"), widgets.get());  // registered above
    // The observers record these two requests but register nothing, so the lookups still end in
    // null.
    EXPECT_EQ(MWClassDescription::classDescriptionForClass(Gadget::staticClass()), nullptr);
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Nothing"), nullptr);
    MWClassDescription::invalidateClassDescriptionCache();
    EXPECT_EQ(MWClassDescription::classDescriptionForEntityName("Note"), notes.get());  // asked again
    // The observers refer to local variables, so they must be gone before the test returns; a
    // later lookup would otherwise call into a dead stack frame.
    center->removeObserver(forClass);
    center->removeObserver(forEntity);

    // Seven lookups lead to five requests. The second lookup of the Widget class and the one for
    // the entity "Widget" were answered from the registry, and "Note" appears twice because the
    // cache was emptied in between.
    EXPECT_EQ(asked, (std::vector<std::string>{"class Widget", "entity Note", "class Gadget", "entity Nothing",
                                               "entity Note"}));
}

TEST_F(MWClassDescriptionTest, TheBaseDescribesNothing) {
    auto base = make<MWClassDescription>();
    auto key = BXStr("anything");
    EXPECT_EQ(base->entityName(), nullptr);
    // Key lists are empty arrays and not null, so callers can go through them without a check.
    EXPECT_TRUE(base->attributeKeys()->isEmpty());
    EXPECT_TRUE(base->allPropertyKeys()->isEmpty());
    EXPECT_EQ(base->inverseForRelationshipKey(key), nullptr);
    EXPECT_EQ(base->deleteRuleForRelationshipKey(key), MWDeleteRuleNullify);
    EXPECT_FALSE(base->ownsDestinationObjectsForRelationshipKey(key));
    EXPECT_EQ(base->classDescriptionForDestinationKey(key), nullptr);
    Ref<BXObject> value = BXStr("v");
    // For the validation methods null means that there is no objection, not that something is
    // missing.
    EXPECT_EQ(base->validateValue(value, key), nullptr);
    EXPECT_EQ(base->validateObjectForSave(value), nullptr);
    EXPECT_EQ(base->createInstanceWithEditingContext(nullptr, nullptr), nullptr);

    auto full = make<MWTableDescription>("E", std::initializer_list<std::string_view>{"a"},
                                         std::initializer_list<std::string_view>{"one"},
                                         std::initializer_list<std::string_view>{"many"});
    // The comparison depends on order: the keys come in the order of the three lists given to the
    // constructor.
    EXPECT_TRUE(BXEqualObjects(full->allPropertyKeys(), BXArray::arrayWithStrings({"a", "one", "many"})));
    EXPECT_TRUE(BXEqualObjects(full->performSelector(BXSelectorFromString("entityName")), BXStr("E")));
}

TEST_F(MWClassDescriptionTest, ValidationExceptionsAreAnsweredNotRaised) {
    Ref<BXException> e = validationExceptionWithFormat("attribute \"%@\" must not be null", BXStr("name"));
    // The exception comes back as a value, with "%@" replaced by the text of the object. The
    // quotation marks in the reason come from the format.
    EXPECT_TRUE(e->hasName(MWValidationException));
    EXPECT_EQ(e->reason()->utf8(), "attribute \"name\" must not be null");
}

}  // namespace
