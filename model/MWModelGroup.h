// MWModelGroup.h - the models an application works with, keyed by model name.
//
// Entities are found by name across every model of a group, which is how a relationship of one
// model names a destination in another and how a child entity finds a parent in another model.
// The group keeps the registry of which entities declare which parent (the sub-entity cache)
// and carries a delegate that entities and relationships consult at a few decision points; which
// delegate operations it implements is recorded once, one bit each, when it is set.
//
// One group is the process's default group (`defaultGroup`): what the class delegate answers,
// else the group set with `setDefaultGroup`, else the global group. The global group is built
// once, on first use, from the model directories (".mwmodeld") among the resources of every
// loaded bundle, the program's own included; bundles loaded later add nothing to it.
//
// Each object store coordinator of the control layer can carry its own group: this library
// adds `modelGroup` and `setModelGroup:` to the coordinator (free functions below, registered by
// name), keeping the group in the coordinator's user info under "MWModelGroup". A coordinator
// asked before it has one keeps the default group of that moment.
//
// Threads: a group and its models may be read from several threads at once; what they build
// lazily (entities, lists, snapshot layouts) is built under one process-wide recursive lock
// (model/internal/MWModelLock.h). Editing a group or its models (adding, removing, renaming,
// setting the delegate, unbinding) needs exclusive use: no other thread may use the group
// meanwhile. The class-side state (class delegate, default and global groups) may be read and
// changed from any thread at any time.
#ifndef MODEL_MWMODELGROUP_H
#define MODEL_MWMODELGROUP_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <cstdint>
#include <string_view>

class BXMutableSet;
class MWDevProject;
class MWEntity;
class MWModel;
class MWObjectStoreCoordinator;

// Posted with the model as object after it is registered, and after it is removed.
MWACCESS_EXPORT inline constinit const BXConstant MWModelAddedNotification{"MWModelAddedNotification"};
MWACCESS_EXPORT inline constinit const BXConstant MWModelInvalidatedNotification{"MWModelInvalidatedNotification"};

// The delegate operations, one bit each from the low bit.
enum MWModelGroupDelegateBit : uint32_t {
    MWModelGroupDelegateEntityNamed = 1u << 0,                 // modelGroup:entityNamed:
    MWModelGroupDelegateRelationshipForRow = 1u << 1,          // entity:relationshipForRow:relationship:
    MWModelGroupDelegateSubEntityForEntity = 1u << 2,          // subEntityForEntity:primaryKey:isFinal:
    MWModelGroupDelegateFailedToLookupClassNamed = 1u << 3,    // entity:failedToLookupClassNamed:
    MWModelGroupDelegateClassForObjectWithGlobalID = 1u << 4,  // entity:classForObjectWithGlobalID:
};

// The in/out is-final flag handed to `subEntityForEntity:primaryKey:isFinal:`, which the
// delegate may change.
class MWACCESS_EXPORT MWFlagReference : public BXObject {
    BX_CLASS(MWFlagReference, BXObject)

    MWFlagReference() = default;
    explicit MWFlagReference(bool value) : _value(value) {}
    bool value() const { return _value; }
    void setValue(bool value) { _value = value; }

private:
    bool _value = false;
};

class MWACCESS_EXPORT MWModelGroup : public BXObject {
    BX_CLASS(MWModelGroup, BXObject)

    MWModelGroup();
    ~MWModelGroup() override;
    MWModelGroup* init() { return this; }

    // --- The registry ------------------------------------------------------------------------

    // Registered models and their names, in registration order.
    Ref<BXArray> models() const;
    Ref<BXArray> modelNames() const;
    MWModel* modelNamed(const BXString* name) const;
    MWModel* modelNamed(std::string_view name) const;
    // Gives the model this group, registers it and posts MWModelAddedNotification. Raises
    // BXInvalidArgumentException, with nothing changed, when a model of that name is
    // registered already or the model has no name.
    void addModel(MWModel* model);
    // Reads the model at the path and adds it; raises what reading raises.
    void addModelWithFile(BXString* path);
    // The model registered under the path's last component (without extension), when it was
    // read from that very path; else none.
    MWModel* modelWithPath(BXString* path) const;
    // Takes the model out (when it is the one registered under its name) and posts
    // MWModelInvalidatedNotification. When another model refers to it, every model first drops
    // its references into other models, to find them again on next use. The model forgets the
    // group, since the group no longer keeps it, and takes back the inheritance links its
    // entities declared, which it hands to the next group it joins.
    void removeModel(MWModel* model);
    // Adds every model directory of the directory whose name is not registered yet.
    void addModelsFromDirectory(BXString* path);

    // The first model's answer, in registration order.
    MWEntity* entityNamed(const BXString* name) const;
    MWEntity* entityNamed(std::string_view name) const;
    // The entity named by the object's class description.
    MWEntity* entityForObject(BXObject* object) const;
    void loadAllModelObjects();
    void unbindAllModels();
    // Unbinds every model when any other model currently refers to `model`.
    void unbindReferencesToModel(MWModel* model);

    // --- The delegate ------------------------------------------------------------------------

    // The delegate is not owned: it is held weakly, and none once it has gone away.
    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate);
    bool delegateRespondsTo(MWModelGroupDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 && !_delegate.isCleared();
    }
    // The delegate when it implements the operation and is still there; else none.
    Ref<BXObject> delegateFor(MWModelGroupDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 ? _delegate.load() : nullptr;
    }

    // --- The default and global groups (class operations) -------------------------------------

    // Asked for `defaultModelGroup` on every `defaultGroup` call; held weakly, none once gone.
    static Ref<BXObject> classDelegate();
    static void setClassDelegate(BXObject* delegate);
    // The class delegate's non-none answer; else the stored default group, which is the global
    // group until `setDefaultGroup` stores another. The answer is counted, so it stays valid
    // for its holder while another thread replaces the default group.
    static Ref<MWModelGroup> defaultGroup();
    // None makes the next `defaultGroup` take the global group again. The previous group stays
    // valid for the calling thread until its innermost deferred-release pool ends.
    static void setDefaultGroup(MWModelGroup* group);
    // Built by `modelGroupForLoadedBundles` on the first call and kept; when building raises
    // (two model directories of one name, an unreadable model), nothing is kept and the next
    // call tries again.
    static MWModelGroup* globalModelGroup();
    // A new group of the model directories among the resources of every loaded bundle; a path
    // found through two bundles is read once.
    static Ref<MWModelGroup> modelGroupForLoadedBundles();

    // --- Groups of projects under development (MWModelGroupProjects.cpp) -----------------------

    // The models of a project, its frameworks and its subprojects, each model directory read
    // once. Groups are cached per project directory until `flushModelGroupCache`; a group whose
    // reading raised is not cached. The cache is kept under the model lock.
    static Ref<MWModelGroup> modelGroupForProject(MWDevProject* project);
    // A new group of the project's models, not cached.
    static Ref<MWModelGroup> newGroupForProject(MWDevProject* project);
    // Adds the model directories of the project ("mwmodeld" resources), of its framework bundles
    // and, recursively, of its subprojects. Each project directory is visited once (symbolic
    // links resolved), so a subproject entry "." or a link back up ends.
    static void recursivelyAddModelsForProject(MWDevProject* project, BXMutableSet* paths);
    // The group of the root project of the directory's project; none when it has none.
    static Ref<MWModelGroup> modelGroupForResourceDirectory(const BXString* directory);
    // The same for the path, else for the directory that holds it.
    static Ref<MWModelGroup> modelGroupForResourcePath(const BXString* path);
    // Empties the project group cache; the default and global groups stay.
    static void flushModelGroupCache();

    // === For the other layers of the access layer (not for applications) =====================

    // --- The sub-entity cache: parent entity name -> child entity names ------------------------

    // Merges a model's pending cache into the group's.
    void _addSubEntitiesCache(BXDictionary* cache);
    void _registerChild(BXString* child, BXString* parent);
    BXArray* _childrenForEntityNamed(const BXString* parent) const;
    void _renameInSubEntitiesCache(const BXString* oldName, BXString* newName);

private:
    // Moves the child names that a removed model's entities declared back into the model.
    void takeBackSubEntities(MWModel* model);

    Ref<BXMutableDictionary> _modelsByName;
    Ref<BXMutableDictionary> _subEntitiesCache;
    BXWeak<BXObject> _delegate;
    uint32_t _delegateRespondsTo = 0;
};

// The coordinator's group, kept in its user info under "MWModelGroup" ("modelGroup" by name).
// A coordinator without one takes the default group and keeps it.
MWACCESS_EXPORT Ref<MWModelGroup> modelGroup(MWObjectStoreCoordinator* coordinator);
// Stores the group in a copy of the coordinator's user info ("setModelGroup:" by name); none
// removes it.
MWACCESS_EXPORT void setModelGroup(MWObjectStoreCoordinator* coordinator, MWModelGroup* group);

#endif
