// MWModel.h - the description of one database: adaptor, connection, entities, procedures.
//
// A model is read from a model directory ("index.mwmodeld" plus one ".plist" per entity and
// one ".storedProcedure" file per stored procedure) or from one property-list file, and written
// back the same way. Reading registers every entity by name without building it: an entity is
// built from its file the first time someone asks for it (`entityNamed`), so opening a model of
// many entities reads one small file. Models belong to a model group, through which entities are
// found across models (relationship destinations and parent entities may live in other models).
//
// States of an entity inside a model: unloaded (its summary or full property list is
// registered under its name) -> built (an MWEntity), moved by `entityNamed`; and back only
// through `unbindFromExternalReferences`.
//
// Entity and stored-procedure names become file names. A name that is empty, "." or "..", or
// that contains "/" or NUL is refused with BXInvalidArgumentException when a model is read and
// when it is written.
//
// Threads: queries may come from several threads at once (what they build is built under the
// model lock, model/internal/MWModelLock.h); editing needs exclusive use of the model and its
// group.
#ifndef MODEL_MWMODEL_H
#define MODEL_MWMODEL_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class BXFileManager;
class BXNotification;
class MWEntity;
class MWModelGroup;
class MWStoredProcedure;
namespace internal {
class MWModelDirectory;
}

// Posted with each entity built from a property list as object.
MWACCESS_EXPORT inline constinit const BXConstant MWEntityLoadedNotification{"MWEntityLoadedNotification"};

class MWACCESS_EXPORT MWModel : public BXObject {
    BX_CLASS(MWModel, BXObject)

    // An empty model (the `init` of the model): registers the class-description observers.
    MWModel();
    ~MWModel() override;

    // --- Reading and writing files -----------------------------------------------------------

    // Reads either form: a model directory (or its "index.mwmodeld"), or one property-list
    // file. Raises BXInvalidArgumentException when the path is none, names nothing, or cannot be
    // read; a failure part way leaves a partly filled model.
    MWModel* initWithContentsOfFile(BXString* path);
    static Ref<MWModel> modelWithContentsOfFile(BXString* path);

    // Writes the model to its path. The single-file form (".mwmodel") is written atomically.
    // A model directory is written into a new sibling directory first; only when every file is
    // written does the new directory swap places with the old one in one step, and the previous
    // version is kept under the path followed by "~". When writing fails before that, the model
    // at the path is left as it was, the failed output is kept under the path followed by "#",
    // and the exception is raised again, with the system's reason.
    void write();
    // Sets the path (as `_setPath` does), then writes.
    void writeToFile(BXString* path);
    // The error callback of the file operations made while writing: raises, never answers.
    bool fileManager(BXFileManager* manager, BXDictionary* errorInfo);

    // --- Property lists ----------------------------------------------------------------------

    MWModel* initWithTableOfContentsPropertyList(BXDictionary* tableOfContents, BXString* path);
    void encodeTableOfContentsIntoPropertyList(BXMutableDictionary* plist);
    // The single-file form; the owner is none for models.
    MWModel* initWithPropertyList(BXDictionary* plist, BXObject* owner);
    // Fills in the single-file form, building every entity.
    void encodeIntoPropertyList(BXMutableDictionary* plist);
    void awakeWithPropertyList(BXDictionary*) {}

    // --- Queries -----------------------------------------------------------------------------

    BXString* name() const { return _name.get(); }
    BXString* path() const { return _path.get(); }
    BXString* adaptorName() const { return _adaptorName.get(); }
    BXDictionary* connectionDictionary() const { return _connectionDictionary.get(); }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    MWModelGroup* modelGroup() const { return _group; }

    // Every registered entity name, built or not, in `compare` order.
    Ref<BXArray> entityNames() const;
    // The entity of that name, built on first use; none when the model has no such entity.
    MWEntity* entityNamed(const BXString* name);
    MWEntity* entityNamed(std::string_view name);
    // Every entity, built, sorted by name; none when the model has none.
    Ref<BXArray> entities();
    // The entity that describes an object: the object's own `entity` when it answers one of
    // this model, else the entity registered for its class or a superclass.
    MWEntity* entityForObject(BXObject* object);

    Ref<BXArray> storedProcedureNames() const;
    MWStoredProcedure* storedProcedureNamed(const BXString* name);
    MWStoredProcedure* storedProcedureNamed(std::string_view name);
    Ref<BXArray> storedProcedures();

    // The text of the table of contents.
    Ref<BXString> description() const override;

    // --- Editing -----------------------------------------------------------------------------

    // Renames the model; in a group, raises BXInvalidArgumentException before anything changes
    // when the group already holds another model of that name.
    void setName(BXString* name);
    void setAdaptorName(BXString* name);
    void setConnectionDictionary(BXDictionary* dictionary);
    void setUserInfo(BXDictionary* userInfo);
    void addEntity(MWEntity* entity);
    void removeEntity(MWEntity* entity);
    void removeEntityAndReferences(MWEntity* entity);
    void addStoredProcedure(MWStoredProcedure* procedure);
    void removeStoredProcedure(MWStoredProcedure* procedure);
    void setModelGroup(MWModelGroup* group);
    // Builds every stored procedure, then every entity with its attributes and relationships.
    void loadAllModelObjects();
    // Every attribute and relationship of the model that refers to the property, followed at
    // once by what refers to each of those in turn; none when nothing does.
    Ref<BXArray> referencesToProperty(BXObject* property);
    // The other models that the destinations of this model's relationships belong to.
    Ref<BXArray> externalModelsReferenced();
    Ref<BXArray> externalModelsCurrentlyReferenced();
    // Turns every built entity back into an unloaded entry, so that references into other
    // models are dropped and found again on next use.
    void unbindFromExternalReferences();
    void beautifyNames();

    // === For the other layers of the access layer (not for applications) =====================

    // --- Internal, used by entities and the model group ---------------------------------------

    void _setEntity(BXObject* entityOrEntry, BXString* name, BXString* className);
    void _addEntity(MWEntity* entity);
    void _addFakeEntityWithPropertyList(BXDictionary* plist);
    MWEntity* _addEntityWithPropertyList(BXDictionary* plist);
    void _removeEntity(BXObject* entityOrEntry);
    void _setInheritanceLinks(BXDictionary* inheritance);
    void _registerChild(BXString* child, BXString* parent);
    BXArray* _childrenForEntityNamed(const BXString* parent) const;
    // Follows the renaming of an entity in the inheritance links kept by name.
    void _renameInSubEntitiesCache(const BXString* oldName, BXString* newName);
    MWEntity* _entityForClass(const BXClass* cls);
    void _setPath(BXString* path);
    Ref<BXArray> _instantiatedEntities() const;
    void _classDescriptionNeeded(BXNotification* notification);
    void _removePropertiesReferencingEntity(MWEntity* entity);
    Ref<BXArray> _externalModelsReferencedByEntities(BXArray* entities);
    // The entity of that name when it is built, without building it or taking the model lock;
    // `listed` tells whether the model lists the name at all.
    MWEntity* _builtEntityNamed(std::string_view name, bool& listed) const;

private:
    MWEntity* entityInGroupOrModel(const BXString* name);
    MWEntity* buildEntityNamed(std::string_view name);
    void writeSingleFile(const std::string& path);
    void writeDirectory(const std::string& path);
    void writeDirectoryContents(const std::string& directory);
    // Puts the directory `work` at `path` and answers where the model that was there went.
    std::string swapIntoPlace(BXFileManager* files, const std::string& work, const std::string& path);
    void checkNamesBeforeWriting();
    void collectReferences(BXObject* property, BXMutableArray* into);
    // Registers an inheritance link by name unless the cache holds it already.
    void rememberLink(MWEntity* child, MWEntity* parent);

    MWModelGroup* _group = nullptr;
    Ref<BXString> _name;
    Ref<BXString> _path;
    // The model directory read, held open so that entity and procedure files are read from the
    // version whose table of contents was read; none for a model not read from a directory.
    std::unique_ptr<internal::MWModelDirectory> _directory;
    Ref<BXDictionary> _userInfo;
    Ref<BXDictionary> _connectionDictionary;
    Ref<BXString> _adaptorName;
    // Entity name -> built MWEntity or unloaded entry (its property list).
    Ref<BXMutableDictionary> _entitiesByName;
    // Class -> entity name, for classes whose instances cannot name their entity.
    std::unordered_map<const BXClass*, std::string> _entitiesByClass;
    // Entity name -> the entity once its build has succeeded, for readers that take no lock. A
    // name gets its slot when it is registered (reading the model, or an edit) and loses it when
    // an edit removes the entity; a build only fills the slot, so readers never see the map change.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
    };
    std::unordered_map<std::string, std::atomic<MWEntity*>, NameHash, std::equal_to<>> _builtEntities;
    // Built MWStoredProcedure or its name until first use, in table-of-contents order.
    Ref<BXMutableArray> _storedProcedures;
    // All entities sorted by name; none when stale.
    Ref<BXArray> _entities;
    // Parent entity name -> child entity names, kept while the model has no group.
    Ref<BXMutableDictionary> _subEntitiesCache;
};

#endif
