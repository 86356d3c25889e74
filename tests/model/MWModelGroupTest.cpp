// MWModelGroupTest.cpp - the registry across models, notifications, the delegate bits, default and global groups, coordinators.
//
// Zoo and Aviary only work together: animals have keepers of the Aviary model, and birds of
// the Aviary model are animals of the Zoo model.
#include "MWModelFixtures.h"

#include "control/MWGenericRecord.h"
#include "control/MWObjectStoreCoordinator.h"
#include "plinth/BXBundle.h"
#include "plinth/BXDeferredReleasePool.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string names(const BXArray* list) {
    std::string out;
    if (list)
        for (const auto& element : *list) {
            if (!out.empty()) out += ' ';
            if (auto entity = BXCast<MWEntity>(element.get())) out += entity->name()->utf8();
            else out += static_cast<BXString*>(element.get())->utf8();
        }
    return out;
}

bool startsWith(const std::string& text, std::string_view head) { return text.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts the posts of one notification and remembers what the group held at each.
class NotificationRecorder {
public:
    NotificationRecorder(const char* name, std::function<bool(MWModel*)> probe) {
        _token = BXNotificationCenter::defaultCenter()->addObserverForName(BXStr(name), nullptr, [this, probe](BXNotification* n) {
            auto model = BXCast<MWModel>(n->object());
            _seen.push_back(model && probe(model));
        });
    }
    ~NotificationRecorder() { BXNotificationCenter::defaultCenter()->removeObserver(_token); }
    const std::vector<bool>& seen() const { return _seen; }

private:
    Ref<BXObject> _token;
    std::vector<bool> _seen;
};

class MWModelGroupTest : public ::testing::Test {
protected:
    Ref<MWModelGroup> group = make<MWModelGroup>();
    Ref<MWModel> zoo = readFixture("Zoo.mwmodeld");
    Ref<MWModel> aviary = readFixture("Aviary.mwmodeld");
    void SetUp() override {
        group->addModel(zoo);
        group->addModel(aviary);
    }
};

TEST_F(MWModelGroupTest, ResolvesRelationshipsAndInheritanceAcrossModels) {
    // Whichever entity of the tree is built first, parent and child end up linked.
    for (const char* first : {"Animal", "Bird"}) {
        SCOPED_TRACE(first);
        auto g = make<MWModelGroup>();
        Ref<MWModel> z = readFixture("Zoo.mwmodeld");
        Ref<MWModel> a = readFixture("Aviary.mwmodeld");
        g->addModel(z);
        g->addModel(a);
        g->entityNamed(first);
        MWEntity* animal = g->entityNamed("Animal");
        MWEntity* bird = g->entityNamed("Bird");
        ASSERT_TRUE(animal && bird);
        EXPECT_EQ(animal->model(), z.get());
        EXPECT_EQ(bird->model(), a.get());
        EXPECT_EQ(bird->parentEntity(), animal);
        EXPECT_EQ(names(animal->subEntities()), "Bird");
    }
    MWEntity* animal = group->entityNamed("Animal");
    MWEntity* keeper = group->entityNamed("Keeper");
    EXPECT_EQ(keeper->model(), aviary.get());
    EXPECT_EQ(animal->relationshipNamed("keeper")->destinationEntity(), keeper);
    EXPECT_EQ(keeper->relationshipNamed("animals")->destinationEntity(), animal);
    EXPECT_EQ(zoo->externalModelsReferenced()->firstObject(), aviary.get());
    EXPECT_FALSE(group->entityNamed("Giraffe"));
    EXPECT_EQ(names(group->modelNames()), "Zoo Aviary");

    Ref<BXObject> record = keeper->classDescriptionForInstances()->createInstanceWithEditingContext(nullptr, nullptr);
    EXPECT_EQ(group->entityForObject(record), keeper);
    EXPECT_FALSE(group->entityForObject(BXStr("not an object of an entity")));
}

TEST_F(MWModelGroupTest, AddingAModelNameTwiceChangesNothing) {
    Ref<MWModel> second = readFixture("Zoo.mwmodeld");
    NotificationRecorder added("MWModelAddedNotification", [](MWModel*) { return true; });
    std::string reason = raisedReason([&] { group->addModel(second); });
    EXPECT_TRUE(startsWith(reason, "MWModelGroup -- addModel: 0x")) << reason;
    EXPECT_TRUE(endsWith(reason, ": Illegal attempt to add model named 'Zoo' more than once.")) << reason;
    EXPECT_EQ(group->modelNamed("Zoo"), zoo.get());
    EXPECT_EQ(group->models()->count(), 2u);
    EXPECT_FALSE(second->modelGroup());
    EXPECT_TRUE(added.seen().empty());
}

TEST_F(MWModelGroupTest, PostsAfterAddingAndAfterRemoving) {
    Ref<MWModel> layout = readFixture("Layout.mwmodeld");
    NotificationRecorder added("MWModelAddedNotification", [this](MWModel* m) { return group->modelNamed("Layout") == m; });
    NotificationRecorder removed("MWModelInvalidatedNotification", [this](MWModel* m) {
        return m->name()->isEqualToString("Layout") && !group->modelNamed("Layout");
    });
    group->addModel(layout);
    EXPECT_EQ(layout->modelGroup(), group.get());
    group->removeModel(layout);
    group->removeModel(layout);   // no longer registered: nothing happens
    group->removeModel(nullptr);
    EXPECT_EQ(added.seen(), std::vector<bool>{true});
    EXPECT_EQ(removed.seen(), std::vector<bool>{true});
    // The group no longer keeps the model, so the model no longer points at it.
    EXPECT_FALSE(layout->modelGroup());
}

TEST_F(MWModelGroupTest, RemovingAReferencedModelUnbindsEveryModel) {
    Ref<MWModel> layout = readFixture("Layout.mwmodeld");
    group->addModel(layout);
    MWEntity* animal = group->entityNamed("Animal");  // refers to the keeper of Aviary
    MWEntity* employee = group->entityNamed("Employee");

    group->removeModel(layout);  // nobody refers to it
    EXPECT_EQ(zoo->entityNamed("Animal"), animal);
    EXPECT_EQ(layout->entityNamed("Employee"), employee);

    group->removeModel(aviary);
    // Every model dropped its built entities and with them the references into Aviary.
    EXPECT_EQ(zoo->_instantiatedEntities()->count(), 0u);
}

TEST_F(MWModelGroupTest, RemovedModelTakesItsInheritanceLinksToTheNextGroup) {
    group->removeModel(aviary);
    auto next = make<MWModelGroup>();
    Ref<MWModel> otherZoo = readFixture("Zoo.mwmodeld");
    next->addModel(otherZoo);
    next->addModel(aviary);
    // Animal, built first, learns of its child Bird from what Aviary brought along.
    MWEntity* animal = next->entityNamed("Animal");
    EXPECT_EQ(names(animal->subEntities()), "Bird");
    EXPECT_EQ(next->entityNamed("Bird")->parentEntity(), animal);
}

TEST_F(MWModelGroupTest, UnboundEntitiesKeepTheirInheritanceAfterRenamingAndEditing) {
    // Unbinding rebuilds entities from their names: renamed entities and links made by editing
    // must come back linked, whichever side is built first.
    struct Case {
        const char* rename;  // entity to rename (to "Renamed"), or none
        const char* editedChild;  // Zoo entity made a sub-entity of Animal by editing, or none
        const char* parent;
        const char* children;
    };
    const Case cases[] = {
        {"Animal", nullptr, "Renamed", "Bird"},
        {"Bird", nullptr, "Animal", "Renamed"},
        {nullptr, "Note", "Animal", "Bird Note"},
    };
    for (const auto& c : cases)
        for (bool parentFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.rename ? c.rename : c.editedChild) + (parentFirst ? ", parent first" : ", child first"));
            auto g = make<MWModelGroup>();
            Ref<MWModel> z = readFixture("Zoo.mwmodeld");
            Ref<MWModel> a = readFixture("Aviary.mwmodeld");
            g->addModel(z);
            g->addModel(a);
            g->loadAllModelObjects();
            if (c.rename) g->entityNamed(c.rename)->setName(BXStr("Renamed"));
            if (c.editedChild) g->entityNamed("Animal")->addSubEntity(g->entityNamed(c.editedChild));
            g->unbindAllModels();

            std::string child = c.rename && std::string(c.rename) == "Bird" ? "Renamed" : "Bird";
            if (!parentFirst) g->entityNamed(child);
            MWEntity* parent = g->entityNamed(c.parent);
            ASSERT_TRUE(parent);
            EXPECT_EQ(names(parent->subEntities()), c.children);
            EXPECT_EQ(g->entityNamed(child)->parentEntity(), parent);
        }
}

TEST_F(MWModelGroupTest, FindsAModelByThePathItWasReadFrom) {
    EXPECT_EQ(group->modelWithPath(BXStr(fixturePath("Zoo.mwmodeld"))), zoo.get());
    EXPECT_EQ(group->modelWithPath(BXStr(fixturePath("../fixtures/Zoo.mwmodeld"))), zoo.get());
    EXPECT_FALSE(group->modelWithPath(BXStr("/elsewhere/Zoo.mwmodeld")));
    EXPECT_FALSE(group->modelWithPath(BXStr(fixturePath("Layout.mwmodeld"))));
}

TEST_F(MWModelGroupTest, AddsTheModelsOfADirectoryOnce) {
    TemporaryDirectory directory;
    copyFixture(directory, "Zoo.mwmodeld");
    copyFixture(directory, "Layout.mwmodeld");
    std::ofstream(directory / "README.txt") << "not a model";
    group->addModelsFromDirectory(BXStr(directory.path()));
    EXPECT_EQ(names(group->modelNames()), "Zoo Aviary Layout");
    EXPECT_EQ(group->modelNamed("Zoo"), zoo.get());  // already there: skipped without a word
    EXPECT_EQ(group->modelNamed("Layout")->path()->utf8(),
              BXStr(directory / "Layout.mwmodeld")->stringByResolvingSymlinksInPath()->utf8());

    auto other = make<MWModelGroup>();
    other->addModelWithFile(BXStr(fixturePath("Layout.mwmodeld")));
    EXPECT_EQ(names(other->modelNames()), "Layout");
    EXPECT_FALSE(raisedReason([&] { other->addModelWithFile(BXStr(directory / "missing.mwmodeld")); }).empty());
}

// Answers two of the five delegate operations.
class PartialDelegate : public BXObject {
    BX_CLASS(PartialDelegate, BXObject)
};
BX_DEFINE_CLASS(PartialDelegate, BXObject)

TEST_F(MWModelGroupTest, RecordsWhichDelegateOperationsAreImplemented) {
    BXClass* cls = PartialDelegate::staticClass();
    cls->addMethod("modelGroup:entityNamed:", BXFunction([](PartialDelegate*, MWModelGroup*, BXString*) {}));
    cls->addMethod("entity:classForObjectWithGlobalID:", BXFunction([](PartialDelegate*, MWEntity*, BXObject*) {}));
    auto delegate = make<PartialDelegate>();
    group->setDelegate(delegate);
    EXPECT_EQ(group->delegate(), delegate.get());
    EXPECT_EQ(delegate->retainCount(), 1u);  // not owned
    struct Case {
        MWModelGroupDelegateBit bit;
        bool expected;
    };
    const Case cases[] = {
        {MWModelGroupDelegateEntityNamed, true},
        {MWModelGroupDelegateRelationshipForRow, false},
        {MWModelGroupDelegateSubEntityForEntity, false},
        {MWModelGroupDelegateFailedToLookupClassNamed, false},
        {MWModelGroupDelegateClassForObjectWithGlobalID, true},
    };
    for (const Case& c : cases) EXPECT_EQ(group->delegateRespondsTo(c.bit), c.expected) << c.bit;
    group->setDelegate(nullptr);
    for (const Case& c : cases) EXPECT_FALSE(group->delegateRespondsTo(c.bit)) << c.bit;

    // A delegate that goes away is not consulted any more.
    group->setDelegate(delegate);
    delegate = nullptr;
    EXPECT_FALSE(group->delegate());
    for (const Case& c : cases) {
        EXPECT_FALSE(group->delegateRespondsTo(c.bit)) << c.bit;
        EXPECT_FALSE(group->delegateFor(c.bit)) << c.bit;
    }
}

TEST(MWModelGroupCacheTest, MergesSubEntityCaches) {
    auto group = make<MWModelGroup>();
    EXPECT_FALSE(group->_childrenForEntityNamed(BXStr("Animal")));
    group->_registerChild(BXStr("Bird"), BXStr("Animal"));
    auto pending = make<BXMutableDictionary>();
    pending->setObject(BXArray::arrayWithObjects({BXStr("Fish").get()}), "Animal");
    pending->setObject(BXArray::arrayWithObjects({BXStr("Parrot").get()}), "Bird");
    group->_addSubEntitiesCache(pending);
    group->_registerChild(BXStr("Shark"), BXStr("Fish"));
    EXPECT_EQ(names(group->_childrenForEntityNamed(BXStr("Animal"))), "Bird Fish");
    EXPECT_EQ(names(group->_childrenForEntityNamed(BXStr("Bird"))), "Parrot");
    EXPECT_EQ(names(group->_childrenForEntityNamed(BXStr("Fish"))), "Shark");
}

// --- Default and global groups, coordinators --------------------------------------------------

// Answers `defaultModelGroup` with whatever group it holds (none at first).
class DefaultGroupDelegate : public BXObject {
    BX_CLASS(DefaultGroupDelegate, BXObject)
    Ref<MWModelGroup> answer;
};
BX_DEFINE_CLASS(DefaultGroupDelegate, BXObject)

// Leaves the process-wide state as it found it.
class MWDefaultModelGroupTest : public ::testing::Test {
protected:
    void TearDown() override {
        MWModelGroup::setClassDelegate(nullptr);
        MWModelGroup::setDefaultGroup(nullptr);
    }
};

TEST_F(MWDefaultModelGroupTest, DefaultGroupIsTheDelegatesThenTheStoredThenTheGlobalGroup) {
    DefaultGroupDelegate::staticClass()->addMethod(
        "defaultModelGroup", BXFunction([](DefaultGroupDelegate* self) { return self->answer; }));
    auto delegate = make<DefaultGroupDelegate>();
    MWModelGroup::setClassDelegate(delegate);
    EXPECT_EQ(MWModelGroup::classDelegate(), delegate.get());
    // Consulted on every call; a none answer falls back to the stored default.
    EXPECT_EQ(MWModelGroup::defaultGroup(), MWModelGroup::globalModelGroup());
    delegate->answer = make<MWModelGroup>();
    EXPECT_EQ(MWModelGroup::defaultGroup(), delegate->answer.get());
    MWModelGroup::setClassDelegate(nullptr);
    EXPECT_EQ(MWModelGroup::defaultGroup(), MWModelGroup::globalModelGroup());  // the answer was not stored
    MWModelGroup::setClassDelegate(delegate);
    delegate = nullptr;  // a class delegate that goes away is not asked any more
    EXPECT_FALSE(MWModelGroup::classDelegate());
    EXPECT_EQ(MWModelGroup::defaultGroup(), MWModelGroup::globalModelGroup());

    auto chosen = make<MWModelGroup>();
    MWModelGroup::setDefaultGroup(chosen);
    EXPECT_EQ(MWModelGroup::defaultGroup(), chosen.get());
    {
        BXDeferredReleasePool pool;
        MWModelGroup* previous = chosen.get();
        chosen = nullptr;
        MWModelGroup::setDefaultGroup(nullptr);
        // Still valid in the current pass: only the pool holds it now.
        EXPECT_EQ(previous->retainCount(), 1u);
        EXPECT_EQ(previous->models()->count(), 0u);
    }
    EXPECT_EQ(MWModelGroup::defaultGroup(), MWModelGroup::globalModelGroup());
}

TEST_F(MWDefaultModelGroupTest, GlobalGroupHoldsTheModelsOfEveryLoadedBundle) {
    // The test bundle's sources: a bundle without code (this program links the libraries' objects,
    // so it must not load code that links the shared libraries).
    BXBundle* bundle = BXBundle::bundleWithPath(BXStr(std::string(MW_TEST_SOURCE_DIR) + "/bundles/TestBundle"));
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(bundle->load());
    // The program's own bundle (model_tests.resources) holds Layout; the loaded bundle A and B.
    Ref<MWModelGroup> fresh = MWModelGroup::modelGroupForLoadedBundles();
    std::vector<std::string> found;
    Ref<BXArray> modelNames = fresh->modelNames();
    for (const auto& name : *modelNames) found.push_back(static_cast<BXString*>(name.get())->utf8());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"A", "B", "Layout"}));
    EXPECT_TRUE(fresh->entityNamed("Employee"));

    MWModelGroup* global = MWModelGroup::globalModelGroup();
    EXPECT_EQ(MWModelGroup::globalModelGroup(), global);  // built once
    EXPECT_TRUE(global->modelNamed("Layout"));
    EXPECT_NE(global, fresh.get());
}

TEST_F(MWDefaultModelGroupTest, CoordinatorKeepsTheGroupItFirstGot) {
    auto first = make<MWModelGroup>();
    MWModelGroup::setDefaultGroup(first);
    auto coordinator = make<MWObjectStoreCoordinator>();
    coordinator->setUserInfo(BXDictionary::dictionaryWithPairs({{BXStr("owner"), BXStr("tests")}}));
    EXPECT_EQ(modelGroup(coordinator).get(), first.get());
    MWModelGroup::setDefaultGroup(make<MWModelGroup>());
    EXPECT_EQ(modelGroup(coordinator).get(), first.get());
    EXPECT_EQ(coordinator->userInfo()->objectForKey("MWModelGroup"), first.get());
    EXPECT_EQ(coordinator->userInfo()->stringForKey("owner")->utf8(), "tests");

    // The operations are the coordinator's by name too.
    auto other = make<MWModelGroup>();
    coordinator->performSelector(BXSelectorFromString("setModelGroup:"), {other.get()});
    EXPECT_EQ(coordinator->performSelector(BXSelectorFromString("modelGroup")).get(), other.get());
    setModelGroup(coordinator, nullptr);
    EXPECT_FALSE(coordinator->userInfo()->objectForKey("MWModelGroup"));
}

}  // namespace
