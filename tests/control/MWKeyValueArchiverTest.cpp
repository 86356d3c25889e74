// MWKeyValueArchiverTest.cpp - archiving objects by key into property-list text and back.
#include "MWTestArchiveDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

BX_DEFINE_CLASS(MWTestArchiveDirectory, BXObject)

namespace {

// A part with a name, a width, a flag, parts of its own and an owner archived by reference.
// Logs its hooks, and may run a reaction when it is finished or awoken.
class Part : public BXObject, public MWKeyValueArchiving {
    BX_CLASS(Part, BXObject)
    Ref<BXString> name;
    int width = 0;
    bool visible = false;
    Ref<BXArray> parts;
    Ref<BXObject> extra;  // any value
    Ref<BXObject> owner;
    // What the unarchiver gave as parent while this part was being read: null for the root, the
    // enclosing part for an entry of `parts`.
    BXObject* parentWhenRead = nullptr;
    // Shared by all parts, so that one list shows the order of hooks across objects. SetUp empties
    // it, or a test would see the entries of the one before.
    static inline std::vector<std::string> hooks;
    // Empty unless a test sets it, which it does between decoding an object and running the hooks.
    std::function<void(MWKeyValueUnarchiver*)> onFinish;
    std::function<void(MWKeyValueUnarchiver*)> onAwake;

    void encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const override {
        archiver->encodeObject(name, "name");
        archiver->encodeInt(width, "width");
        archiver->encodeBool(visible, "visible");
        archiver->encodeObject(parts, "parts");
        archiver->encodeObject(extra, "extra");
        // Only a name supplied by the archiver's delegate is written, and the owner itself is not
        // walked into. This lets a plain BXObject be an owner although its class cannot be
        // archived by key.
        archiver->encodeReferenceToObject(owner, "owner");
    }
    Ref<BXObject> initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override {
        // The keys must match those used for encoding. Entries may be missing: the spare part in
        // the first test has only a class and a name.
        name = BXCast<BXString>(unarchiver->decodeObjectForKey("name"));
        width = unarchiver->decodeIntForKey("width");
        visible = unarchiver->decodeBoolForKey("visible");
        parts = BXCast<BXArray>(unarchiver->decodeObjectForKey("parts"));
        extra = unarchiver->decodeObjectForKey("extra");
        owner = unarchiver->decodeObjectReferenceForKey("owner");
        parentWhenRead = unarchiver->parent();
        return Ref<BXObject>(this);
    }
    void finishInitializationWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override {
        // Runs before the log entry is added, so hooks that the reaction sets off in other objects
        // are logged ahead of this one.
        if (onFinish) onFinish(unarchiver);
        // Reads the name, so a part whose hooks run must have one.
        hooks.push_back("finish " + name->utf8());
    }
    void awakeFromKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override {
        if (onAwake) onAwake(unarchiver);
        hooks.push_back("awake " + name->utf8());
    }
};
BX_DEFINE_CLASS(Part, BXObject)

// Adopts archiving but is not registered for it.
class Stray : public BXObject, public MWKeyValueArchiving {
    BX_CLASS(Stray, BXObject)
    void encodeWithKeyValueArchiver(MWKeyValueArchiver*) const override {}
    // Would succeed if it were called, so a refusal to make a Stray comes from the missing
    // registration and not from the class itself.
    Ref<BXObject> initWithKeyValueUnarchiver(MWKeyValueUnarchiver*) override { return Ref<BXObject>(this); }
};
BX_DEFINE_CLASS(Stray, BXObject)


class MWKeyValueArchiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        MWRegisterKeyValueArchivingClass<Part>();
        MWTestArchiveDirectory::registerOperations();
        Part::hooks.clear();
        // One entry serves both directions: the archiver writes the owner as "shop", and the
        // unarchiver turns "shop" back into this object.
        directory->known["shop"] = shop;
    }
    static Ref<Part> part(std::string_view name, int width) {
        auto p = make<Part>();
        p->name = BXStr(name);
        p->width = width;
        return p;
    }
    // Archives `root`, writes the archive as property-list text and reads it back.
    Ref<BXDictionary> throughText(BXObject* root, BXObject* delegate) {
        auto archiver = make<MWKeyValueArchiver>();
        // May be null; references are then left out of the archive.
        archiver->setDelegate(delegate);
        archiver->encodeObject(root, "root");
        // The text keeps strings, arrays and dictionaries but no number or flag types: 7 comes
        // back as a string, and true is written as YES. The typed decode methods have to read such
        // text.
        Ref<BXObject> read = BXPropertyListFromString(BXPropertyListText(archiver->dictionary()));
        // Null when the text does not read back as a dictionary, which is why the tests assert the
        // result before using it.
        return Ref<BXDictionary>(BXCast<BXDictionary>(read.get()));
    }
    Ref<BXObject> shop = make<BXObject>();
    Ref<MWTestArchiveDirectory> directory = make<MWTestArchiveDirectory>();
};

TEST_F(MWKeyValueArchiverTest, AGraphGoesToPropertyListTextAndComesBackWithItsHooksRunOnce) {
    auto root = part("frame", 3), wheel = part("wheel", 1), bell = part("bell", 0);
    root->visible = true;
    root->owner = shop;
    root->parts = BXArray::arrayWithObjects({wheel, bell});
    // Containers of strings only, so this value can come back equal to the original, unlike the
    // number given to the bell.
    wheel->extra = BXDictionary::dictionaryWithPairs({{BXStr("spokes").get(), BXArray::arrayWithStrings({"a", "b"}).get()}});
    bell->extra = BXNumber::numberWithInt(7);

    Ref<BXDictionary> archive = throughText(root, directory);
    ASSERT_TRUE(archive);
    BXDictionary* rootEntries = archive->dictionaryForKey("root");
    ASSERT_TRUE(rootEntries);
    EXPECT_EQ(rootEntries->stringForKey("class")->view(), "Part");
    EXPECT_EQ(rootEntries->stringForKey("owner")->view(), "shop");  // a reference, by the delegate's name
    EXPECT_EQ(rootEntries->stringForKey("visible")->view(), "YES");

    // A spare part beside the root, which a finish hook makes.
    Ref<BXObject> copy = archive->mutableCopy();
    auto withSpare = BXCast<BXMutableDictionary>(copy.get());
    // Stands beside "root" and not inside it, so decoding the root does not make this part; it is
    // made only when a hook asks for its key.
    withSpare->setObject(BXDictionary::dictionaryWithPairs({{BXStr("class"), BXStr("Part")}, {BXStr("name"), BXStr("spare")}}),
                         "spare");
    auto unarchiver = make<MWKeyValueUnarchiver>();
    unarchiver->initWithDictionary(withSpare);
    unarchiver->setDelegate(directory);
    // Makes the whole graph but runs no finish or awake hook yet, which leaves room to set the
    // reactions below.
    auto back = BXCast<Part>(unarchiver->decodeObjectForKey("root").get());
    ASSERT_TRUE(back);
    EXPECT_NE(back, root.get());
    EXPECT_EQ(back->name->view(), "frame");
    EXPECT_EQ(back->width, 3);
    EXPECT_TRUE(back->visible);
    EXPECT_EQ(back->owner, shop.get());
    EXPECT_EQ(back->parentWhenRead, nullptr);
    ASSERT_TRUE(back->parts && back->parts->count() == 2);
    auto wheelBack = BXCast<Part>(back->parts->objectAtIndex(0)), bellBack = BXCast<Part>(back->parts->objectAtIndex(1));
    ASSERT_TRUE(wheelBack && bellBack);
    // The parent is the enclosing archived object, not the array that lies between the two.
    EXPECT_EQ(wheelBack->parentWhenRead, back);
    EXPECT_TRUE(BXEqualObjects(wheelBack->extra, wheel->extra));
    EXPECT_EQ(BXCast<BXString>(bellBack->extra.get())->intValue(), 7);  // text in a property list
    EXPECT_FALSE(bellBack->visible);
    EXPECT_EQ(bellBack->owner, nullptr);

    // The wheel needs its frame awake first; each object is finished and awoken once, also one
    // that a finish hook makes.
    wheelBack->onAwake = [back](MWKeyValueUnarchiver* u) { u->ensureObjectAwake(back); };
    // Declared outside the hook, which captures it by reference, so the part is still there to be
    // checked after the hooks have run.
    Ref<BXObject> spare;
    bellBack->onFinish = [&spare](MWKeyValueUnarchiver* u) { spare = u->decodeObjectForKey("spare"); };
    unarchiver->finishInitializationOfObjects();
    unarchiver->awakeObjects();
    // The repeated call must add nothing: each part has a single awake entry in the list below.
    unarchiver->awakeObjects();
    unarchiver->ensureObjectAwake(make<Part>());  // not made here: nothing
    ASSERT_TRUE(BXCast<Part>(spare));
    // The parts finish before the frame that holds them, and the spare, made while the bell
    // finishes, comes last. In waking, the frame comes before the wheel, as the wheel's reaction
    // demands before the wheel logs itself.
    EXPECT_EQ(Part::hooks, (std::vector<std::string>{"finish wheel", "finish bell", "finish frame", "finish spare",
                                                     "awake frame", "awake wheel", "awake bell", "awake spare"}));
}

TEST_F(MWKeyValueArchiverTest, ReferencesNeedADelegateOnBothSides) {
    auto root = part("frame", 1);
    root->owner = shop;
    // Without a delegate nothing can name the owner. The part is still archived and no exception
    // is raised; only the "owner" entry is absent.
    Ref<BXDictionary> archive = throughText(root, nullptr);
    ASSERT_TRUE(archive);
    EXPECT_FALSE(archive->dictionaryForKey("root")->objectForKey("owner"));  // nothing written

    archive = throughText(root, directory);
    auto unarchiver = make<MWKeyValueUnarchiver>();
    (void)unarchiver->performSelector(BXSelectorFromString("initWithDictionary:"), {archive.get()});
    // Called by selector name, which shows that decoding can be reached without the unarchiver's
    // C++ type and gives the same kind of object.
    Ref<BXObject> back = unarchiver->performSelector(BXSelectorFromString("decodeObjectForKey:"), {BXStr("root").get()});
    ASSERT_TRUE(BXCast<Part>(back.get()));
    EXPECT_EQ(BXCast<Part>(back.get())->owner, nullptr);  // no delegate to turn the name back
}

TEST_F(MWKeyValueArchiverTest, WhatCannotBeArchivedOrMadeIsRefused) {
    auto looped = part("loop", 1);
    // The part now holds an array that holds the part. An archiver that did not notice this would
    // descend without end.
    looped->parts = BXArray::arrayWithObject(looped);
    // The archiver writes an object's class name under "class", so a plain dictionary with that
    // key could not be told from an archived Part when read back.
    auto classy = BXDictionary::dictionaryWithPairs({{BXStr("class").get(), BXStr("Part").get()}});
    const struct {
        const char* what;
        Ref<BXObject> value;
        const char* expected;
    } unarchivable[] = {
        {"an object of a class that does not adopt archiving", make<BXObject>(), "cannot be archived by key"},
        {"an object inside itself", looped, "met again inside itself"},
        {"a dictionary with a class key", classy, "would read back as an object"},
    };
    for (const auto& c : unarchivable) {
        SCOPED_TRACE(c.what);
        // One archiver per case, so that nothing left behind by an encoding that raised can affect
        // the next case.
        auto archiver = make<MWKeyValueArchiver>();
        try {
            archiver->encodeObject(c.value, "root");
            // Reached only when encoding returned normally. It records the failure and lets the
            // loop go on to the other cases.
            ADD_FAILURE() << "did not raise";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
            EXPECT_NE(e.reason()->utf8().find(c.expected), std::string::npos) << e.reason()->utf8();
        }
    }
    // Breaks the reference cycle made above; otherwise the part and its array would keep each
    // other alive after the test.
    looped->parts = nullptr;

    // The last case puts the Stray in an array in a dictionary in an array, so the class check has
    // to work at every depth and not just for the object asked for.
    const struct {
        const char* what;
        const char* text;
        const char* expected;
    } unmakeable[] = {
        {"a class not registered", "{ root = { class = Stray; }; }", "\"Stray\" is not registered"},
        {"a class unknown", "{ root = { class = NoSuchClass; }; }", "\"NoSuchClass\" is not registered"},
        {"a class that is not a name", "{ root = { class = (Part); }; }", "is not a class name"},
        {"a class deep inside", "{ root = { class = Part; parts = ({ x = ({ class = Stray; }); }); }; }", "\"Stray\""},
    };
    for (const auto& c : unmakeable) {
        SCOPED_TRACE(c.what);
        auto unarchiver = make<MWKeyValueUnarchiver>();
        unarchiver->initWithDictionary(BXCast<BXDictionary>(BXPropertyListFromString(c.text).get()));
        try {
            (void)unarchiver->decodeObjectForKey("root");
            ADD_FAILURE() << "did not raise";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
            EXPECT_NE(e.reason()->utf8().find(c.expected), std::string::npos) << e.reason()->utf8();
        }
    }
    // The cast gives the null a key type, since keys are also passed as plain text. A null key has
    // to raise even though the value is fine.
    EXPECT_THROW(make<MWKeyValueArchiver>()->encodeInt(1, static_cast<BXString*>(nullptr)), BXException);
}

}  // namespace
