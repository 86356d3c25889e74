// MWEntity.h - one kind of object mapped to one table: attributes, relationships, keys, class.
//
// An entity is built by its model from a property list (MWModel::entityNamed). Its attribute,
// relationship, class-property, primary-key and locking lists stay in property-list form until
// each is first asked for; the attributes and relationships are then built in two phases
// (`initWithPropertyList` for all, then `awakeWithPropertyList` for all) so that they can refer
// to each other. Editing operations announce themselves with `willChange` and drop the derived
// caches with `_setIsEdited`.
//
// The entity turns rows into primary-key dictionaries, qualifiers and global identifiers, picks
// the class of its objects, validates names and deletions, and converts database names into
// model names. Lists are answered as none when empty.
//
// Qualifiers built from rows answer none when a key value is absent or MWNull: callers take
// none as "no rows match", never as "no restriction".
#ifndef MODEL_MWENTITY_H
#define MODEL_MWENTITY_H

#include "access/MWAccessExport.h"
#include "model/MWPublished.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <atomic>
#include <string_view>

class MWAttribute;
class MWEditingContext;
class MWEntityClassDescription;
class MWExpressionArray;
class MWGlobalID;
class MWModel;
class MWQualifier;
class MWRelationship;
class MWStoredProcedure;

namespace internal {
class MWEntitySnapshotLayout;
class MWKnownKeyDictionaryInitializer;
class MWKnownKeySubsetMapping;
}

class MWACCESS_EXPORT MWEntity : public BXObject {
    BX_CLASS(MWEntity, BXObject)

    MWEntity();
    ~MWEntity() override;

    // --- Property lists ----------------------------------------------------------------------

    // Reads the entity property list; the owner is the model. Subclasses named by
    // "entityClass" may extend reading and encoding.
    virtual MWEntity* initWithPropertyList(BXDictionary* plist, BXObject* owner);
    virtual void awakeWithPropertyList(BXDictionary*) {}
    virtual void encodeIntoPropertyList(BXMutableDictionary* plist);

    // --- Queries -----------------------------------------------------------------------------

    BXString* name() const { return _name.get(); }
    MWModel* model() const { return _model; }
    BXString* externalName() const { return _externalName.get(); }
    BXString* externalQuery() const { return _externalQuery.get(); }
    MWQualifier* restrictingQualifier() const { return _restrictingQualifier.get(); }
    bool isReadOnly() const { return _flags.isReadOnly; }
    bool cachesObjects() const { return _flags.cachesObjects; }
    bool isAbstractEntity() const { return _flags.isAbstractEntity; }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    unsigned maxNumberOfInstancesToBatchFetch() const { return _batchCount; }
    // The class name, or "MWGenericRecord" when none is set.
    Ref<BXString> className() const;

    Ref<BXArray> attributes();
    Ref<BXArray> relationships();
    Ref<BXArray> classProperties();
    Ref<BXArray> primaryKeyAttributes();
    Ref<BXArray> attributesUsedForLocking();
    MWAttribute* attributeNamed(const BXString* name);
    MWAttribute* attributeNamed(std::string_view name);
    MWRelationship* relationshipNamed(const BXString* name);
    MWRelationship* relationshipNamed(std::string_view name);
    // Also finds the hidden attributes of the cached save or fetch lists.
    MWAttribute* anyAttributeNamed(const BXString* name);
    MWAttribute* anyAttributeNamed(std::string_view name);
    // Also finds the hidden inverse relationships made for this entity.
    MWRelationship* anyRelationshipNamed(const BXString* name);
    MWRelationship* anyRelationshipNamed(std::string_view name);
    // Kept until the entity is next edited, as the other answers of the snapshot layout below.
    BXArray* classPropertyNames() BX_LIFETIMEBOUND;
    BXArray* primaryKeyAttributeNames() BX_LIFETIMEBOUND;
    // The text of the entity's property list.
    Ref<BXString> description() const override;

    // --- Primary keys and global identifiers --------------------------------------------------

    // The row's primary-key values; none for an empty row, an entity without primary key, or a
    // row lacking a key attribute.
    Ref<BXDictionary> primaryKeyForRow(BXDictionary* row);
    // "key = value" for each key attribute (an AND of them for several); none without primary
    // key, or when a key value is absent or MWNull (such a row matches nothing).
    Ref<MWQualifier> qualifierForPrimaryKey(BXDictionary* row);
    bool isQualifierForPrimaryKey(MWQualifier* qualifier);
    bool isPrimaryKeyValidInObject(BXObject* object);
    // The identifier of a row. Raises BXInvalidArgumentException when a key attribute is absent
    // from the row (an MWNull key value is a value). Rows of inheritance hierarchies give
    // subclass identifiers under the root entity's name.
    Ref<MWGlobalID> globalIDForRow(BXDictionary* row);
    Ref<MWGlobalID> globalIDForRow(BXDictionary* row, bool isFinal);
    Ref<BXDictionary> primaryKeyForGlobalID(MWGlobalID* globalID);
    // The same as qualifierForPrimaryKey.
    Ref<MWQualifier> qualifierForDBSnapshot(BXDictionary* snapshot);

    // --- Objects -----------------------------------------------------------------------------

    BXClass* classForObjectWithGlobalID(MWGlobalID* globalID);
    MWEntityClassDescription* classDescriptionForInstances();
    // Storage for one object of this entity's class or of any sub-entity's class (see
    // docs/ARCHITECTURE.md, "Making objects of an entity").
    Ref<BXObject> allocBiggestObjectWithZone();
    // Makes the object an instance of the identifier's class and initialises it; answers it.
    Ref<BXObject> initObject(BXObject* object, MWEditingContext* editingContext, MWGlobalID* globalID);
    Ref<BXException> validateObjectForDelete(BXObject* object);

    // --- Validity of properties ---------------------------------------------------------------

    bool isValidClassProperty(BXObject* property) const;
    bool isValidPrimaryKeyAttribute(BXObject* property) const;
    bool isValidAttributeUsedForLocking(BXObject* property) const;

    // --- Editing -----------------------------------------------------------------------------

    void setName(BXString* name);
    Ref<BXException> validateName(BXString* name);
    void setExternalName(BXString* name);
    void setExternalQuery(BXString* query);
    void setRestrictingQualifier(MWQualifier* qualifier);
    void setReadOnly(bool flag);
    void setCachesObjects(bool flag);
    void setClassName(BXString* name);
    void setUserInfo(BXDictionary* userInfo);
    void setIsAbstractEntity(bool flag);
    void setMaxNumberOfInstancesToBatchFetch(unsigned count) { _batchCount = count; }
    void addAttribute(MWAttribute* attribute);
    void removeAttribute(MWAttribute* attribute);
    void addRelationship(MWRelationship* relationship);
    void removeRelationship(MWRelationship* relationship);
    void addSubEntity(MWEntity* child);
    void removeSubEntity(MWEntity* child);
    // Each answers false and changes nothing when an element fails the matching validity test.
    bool setClassProperties(BXArray* properties);
    bool setPrimaryKeyAttributes(BXArray* attributes);
    bool setAttributesUsedForLocking(BXArray* attributes);

    // --- Inheritance -------------------------------------------------------------------------

    Ref<BXArray> subEntities() const;
    MWEntity* parentEntity() const { return _parent; }
    // True for the entity itself and for every descendant of `entity`.
    bool isSubEntityOf(const MWEntity* entity) const;
    MWEntity* rootParent();
    MWRelationship* parentRelationship();

    // --- Stored procedures and key generation -------------------------------------------------

    MWStoredProcedure* storedProcedureForOperation(const BXString* operation) const;
    void setStoredProcedure(MWStoredProcedure* procedure, BXString* operation);
    Ref<BXString> primaryKeyRootName();

    // --- Other -------------------------------------------------------------------------------

    void beautifyName();
    bool referencesProperty(BXObject* property);
    Ref<BXArray> externalModelsReferenced();

    // --- Snapshot layout (MWEntitySnapshotLayout.cpp) -----------------------------------------
    //
    // Derived on first request and kept until `_setIsEdited`. The fetch list holds the locking,
    // primary-key and class-property attributes and the source attributes that relationships and
    // flattened attributes need, sorted by name; the save list adds hidden attributes
    // ("NeededByMWF0", ...) that carry the primary key of every row reached through a flattened
    // attribute. Hidden attributes are never class properties and never written to model files.
    // Lists of names "last first" follow their source list from its end. Empty lists are none
    // unless said otherwise.
    //
    // Once built, these are read without the model lock, and answered without a count: each
    // stays as it is until the entity is next edited. A caller that keeps one past an edit
    // keeps a Ref to it.

    BXArray* attributesToFetch() BX_LIFETIMEBOUND { return _attributesToFetch(); }
    // The flattened attributes of the fetch list, last first.
    BXArray* flattenedAttributes() BX_LIFETIMEBOUND;
    // The names of the fetch list, last first: the keys of the entity's snapshots.
    BXArray* dbSnapshotKeys() BX_LIFETIMEBOUND;
    // None for a read-only entity; else the snapshot keys whose attributes are not read-only.
    BXArray* writableDBSnapshotKeys() BX_LIFETIMEBOUND;
    // The locking attributes that are not derived, last first.
    BXArray* rootAttributesUsedForLocking() BX_LIFETIMEBOUND;
    // Class-property names by kind, last first; empty arrays rather than none.
    BXArray* classPropertyAttributeNames() BX_LIFETIMEBOUND;
    BXArray* classPropertyToOneRelationshipNames() BX_LIFETIMEBOUND;
    BXArray* classPropertyToManyRelationshipNames() BX_LIFETIMEBOUND;
    // Each relationship's property list.
    Ref<BXArray> relationshipsPlist();

    // The snapshot key under which the value of the named attribute is kept: the mapped key of
    // a hidden key attribute, else the name itself.
    Ref<BXString> snapshotKeyForAttributeName(BXString* name);

    // --- Relationship paths ("toDept.toLocation") ----------------------------------------------

    // The last relationship of the path; none when a hop is missing.
    MWRelationship* relationshipForPath(BXString* path);
    // The attribute named by the last component, in the entity the other components reach.
    MWAttribute* attributeForPath(BXString* path);

    // === For the other layers of the access layer (not for applications) =====================

    // --- Inheritance -------------------------------------------------------------------------

    void _setParent(MWEntity* parent);

    // --- Other -------------------------------------------------------------------------------

    void _setModel(MWModel* model) { _model = model; }
    void _setIsEdited();
    // Keeps the name-sorted lists sorted after an attribute or relationship was renamed.
    void _propertyWasRenamed();
    Ref<BXString> _newPropertyNameWithRoot(BXString* root);
    // Letters, digits, "_", "#", "@" and every character that is not a control character, white
    // space or other ASCII punctuation may start a name; "$" may follow.
    static bool _isIdentifierStartingChar(char32_t c);
    static bool _isIdentifierChar(char32_t c);

    // Hidden inverse relationships made by relationships whose destination is this entity.
    void _addHiddenRelationship(MWRelationship* relationship);
    void _removeHiddenRelationship(MWRelationship* relationship);
    // Whether the relationship is one of this entity's, hidden or not, without building anything.
    bool _holdsRelationship(const MWRelationship* relationship) const;
    // Drops every link to other entities (destinations, inverses, hidden relationships,
    // sub-entities), so that entities referring to each other are freed with their model.
    void _disconnect();

    // --- Parsing of definitions ---------------------------------------------------------------

    // A dotted property path: a relationship, an attribute, or a path of relationships ending
    // in either; none when a component names nothing.
    Ref<BXObject> _parsePropertyName(BXString* name);
    // A path of relationships (flattened ones expanded); none when a component is not one.
    Ref<MWExpressionArray> _parseRelationshipPath(BXString* path);
    // Splits a definition, or with `isFormat` a qualifier format whose directives take the
    // `arguments` in order, into text pieces, the properties it names and argument values (see
    // MWEntityParsing.cpp). Answers none for empty text, the element itself when there is one,
    // else a general expression array. Raises BXInternalInconsistencyException for an
    // unterminated quote and BXParseErrorException for a directive that cannot be fed.
    //
    // A caller that keeps values out of the SQL text passes `valueElement`, which makes the
    // element of each value a "%@" or "%s" gives (a number, MWNull or any object that does not
    // render as SQL itself). A quoted literal into which such a directive writes becomes one
    // string value: its text with the doubled quotes and backslashes undone and every directive
    // filled in. The function gets the value, the literal the parser would otherwise have kept
    // (none for an object without text) and the last property path named before it (none
    // when there is none), so that the value can be bound as that property's.
    using MWFormatValueElementFunction = Ref<BXObject> (*)(BXObject* value, BXString* literal, BXString* keyPath);
    Ref<BXObject> _parseDescription(BXString* text, bool isFormat = false, const BXArray* arguments = nullptr,
                                    MWFormatValueElementFunction valueElement = nullptr);
    // The first `length` characters as a string, and `length` reset to 0; none when it is 0.
    static Ref<BXString> _newStringWithBuffer(const char32_t* buffer, size_t& length);

    // --- Snapshot layout (MWEntitySnapshotLayout.cpp) -----------------------------------------

    BXArray* _attributesToFetch() BX_LIFETIMEBOUND;
    // Raises BXInternalInconsistencyException when the destination of a flattened attribute's
    // path has no primary key.
    BXArray* _attributesToSave() BX_LIFETIMEBOUND;
    bool _hasReadOnlyAttributes();
    // The attributes among the class properties, last first, and their names.
    Ref<BXArray> _classPropertyAttributes();
    Ref<BXArray> _classPropertyAttributeNames();
    // Every attribute name, then every relationship name.
    Ref<BXArray> _propertyNames();

    // Known-key layouts: class-property names, primary-key names, snapshot keys, and the
    // fetch-list names in order (adaptor rows).
    internal::MWKnownKeyDictionaryInitializer* _propertyDictionaryInitializer() BX_LIFETIMEBOUND;
    internal::MWKnownKeyDictionaryInitializer* _primaryKeyDictionaryInitializer() BX_LIFETIMEBOUND;
    internal::MWKnownKeyDictionaryInitializer* _snapshotDictionaryInitializer() BX_LIFETIMEBOUND;
    internal::MWKnownKeyDictionaryInitializer* _adaptorDictionaryInitializer() BX_LIFETIMEBOUND;
    // New, empty dictionaries of the property and primary-key layouts.
    Ref<BXMutableDictionary> _dictionaryForProperties();
    Ref<BXMutableDictionary> _dictionaryForPrimaryKey();
    // Copies an adaptor row into a snapshot slot by slot (newDictionaryFromDictionary).
    internal::MWKnownKeySubsetMapping* _snapshotToAdaptorRowSubsetMapping() BX_LIFETIMEBOUND;
    // What the SQL layer keeps of the entity's names (sql/internal/MWSQLEntityNames.h): made by
    // `build` under the model lock on first use, dropped with the other derived lists by an edit.
    BXObject* _sqlNames(Ref<BXObject> (*build)(MWEntity*)) BX_LIFETIMEBOUND;
    // Hidden key attribute name -> the snapshot key that holds its value; filled while the save
    // list is built.
    BXDictionary* _flattenedAttNameToSnapshotKeyMapping() BX_LIFETIMEBOUND;
    // A new hidden attribute flattened along `path` onto `attribute`, named by the first
    // "NeededByMWF%d" that is not a key of `currentAttributes`.
    Ref<MWAttribute> _flattenAttribute(MWAttribute* attribute, BXString* path, BXDictionary* currentAttributes);
    // Records in `atts` (name -> attribute) what the fetch list needs to follow `path`.
    void _addAttributesToFetchForRelationshipPath(BXString* path, BXMutableDictionary* atts);
    // The class-property relationships, each as the model group's delegate substitutes it for
    // the row; rebuilt for every row only when the delegate substitutes relationships.
    Ref<BXArray> _relationshipsToFaultForRow(BXDictionary* row);

    // --- Relationship paths ("toDept.toLocation") ----------------------------------------------

    bool _relationshipPathIsToMany(BXString* path);
    // True when every hop starts from the very attributes the previous hop ends at.
    bool _relationshipPathHasIdenticalKeys(BXString* path);
    // Follows a source attribute of the first hop to the attribute it joins in the last
    // destination; raises BXInternalInconsistencyException when a hop does not join it.
    MWAttribute* _mapAttribute(MWAttribute* attribute, BXString* path);
    // "sourceKeys" (names in this entity) and "destinationKeys" (names in the path's
    // destination), position by position. Raises BXInternalInconsistencyException when the
    // fetch list holds no attribute that reaches a source column of the last hop.
    Ref<BXDictionary> _keyMapForRelationshipPath(BXString* path);
    Ref<BXDictionary> _keyMapForIdenticalKeyRelationshipPath(BXString* path);
    // The inverse hops from the far end back to this entity; none when a hop has no inverse.
    Ref<BXString> _inverseRelationshipPathForPath(BXString* path);
    // Raises BXInternalInconsistencyException when following relationships that propagate
    // their primary key from the last of `entities` leads back into `entities`. Both arrays
    // are the walk's stack: they are as given again when it returns.
    static void _assertNoPropagateKeyCycleWithEntities(BXMutableArray* entities, BXMutableArray* relationships);

private:
    void buildAttributes();
    void buildRelationships();
    Ref<BXArray> resolveNames(Ref<BXArray>& raw, bool& lazy, std::atomic<bool>& built, bool relationshipsToo);
    MWEntity* lookUpEntity(const BXString* name);
    Ref<MWGlobalID> makeGlobalID(BXDictionary* row, bool isFinal);
    // The snapshot layout, made under the model lock on first use.
    Ref<internal::MWEntitySnapshotLayout> snapshotLayout();
    // The layout's `field`: read without the lock once published, else built by `build` (which
    // answers the new object) under the lock and published (MWEntitySnapshotLayout.cpp).
    template <class T, class Build>
    T* layoutField(internal::MWPublished<T> internal::MWEntitySnapshotLayout::*field, Build build);
    // Publishes a lazy list as built, for readers that take no lock.
    void markBuilt(std::atomic<bool>& built) { built.store(true, std::memory_order_release); }

    Ref<BXString> _name;
    Ref<BXDictionary> _userInfo;
    MWModel* _model = nullptr;
    Ref<BXString> _externalName;
    Ref<BXString> _externalQuery;
    Ref<MWQualifier> _restrictingQualifier;
    // Each list is replaced, never changed in place, so that an answered list stays as it was.
    Ref<BXArray> _attributes;            // sorted by name; raw property lists while lazy
    Ref<BXArray> _relationships;         // sorted by name; raw property lists while lazy
    Ref<BXMutableDictionary> _storedProcedures;  // operation name -> procedure
    Ref<BXString> _className;
    Ref<BXArray> _classProperties;       // raw names while lazy
    Ref<BXArray> _primaryKeyAttributes;  // raw names while lazy
    Ref<BXArray> _attributesUsedForLocking;  // raw names while lazy
    Ref<BXArray> _subEntities;
    MWEntity* _parent = nullptr;
    internal::MWPublished<BXArray> _classPropertyNames;
    internal::MWPublished<BXArray> _primaryKeyAttributeNames;
    // The derived snapshot layout; dropped by `_setIsEdited`.
    internal::MWPublished<internal::MWEntitySnapshotLayout> _snapshotLayout;
    // What `_setIsEdited` dropped while the entity was being built, for readers on other threads.
    Ref<BXMutableArray> _keptUntilEdited;
    Ref<MWEntityClassDescription> _classDescription;
    Ref<BXArray> _hiddenRelationships;
    unsigned _batchCount = 0;
    BXClass* _classForInstances = nullptr;
    struct {
        bool attributesIsLazy = false;
        bool relationshipsIsLazy = false;
        bool classPropertiesIsLazy = false;
        bool primaryKeyAttributesIsLazy = false;
        bool attributesUsedForLockingIsLazy = false;
        bool isReadOnly = false;
        bool isAbstractEntity = false;
        bool cachesObjects = false;
    } _flags;
    // Whether each list above is built: cleared when a property list leaves it lazy, set with
    // release once it is built (it never becomes lazy again). A reader that sees it set reads the
    // list without the model lock. The lazy flags turn false as a build starts, so that the
    // building thread finds what it has built so far.
    struct {
        std::atomic<bool> attributes{true};
        std::atomic<bool> relationships{true};
        std::atomic<bool> classProperties{true};
        std::atomic<bool> primaryKeyAttributes{true};
        std::atomic<bool> attributesUsedForLocking{true};
    } _built;
};

#endif
