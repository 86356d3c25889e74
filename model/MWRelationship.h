// MWRelationship.h - a connection from an entity's objects to those of a destination entity.
//
// A simple relationship joins source attributes of its entity to destination attributes of its
// destination (MWJoin); a flattened relationship is defined by a path of other relationships
// (toDept.toManager). A relationship is to-one or to-many, has a delete rule, may own its
// destination and propagate its entity's primary key, and has a join semantic and an optional
// auxiliary qualifier. It finds its inverse among the destination's relationships, or makes a
// hidden one, builds the qualifier that selects the destination rows of a source row, and
// builds the destination's primary key from a source row.
//
// Relationships are made by their entity in two phases like attributes: the destination is
// found while reading, the joins or the definition when every relationship of the entity
// exists (`awakeWithPropertyList`).
//
// A destination qualifier is none when a join's source value is absent or MWNull: no
// destination row can match such a join, and callers take none as "no destination rows",
// never as "no restriction".
#ifndef MODEL_MWRELATIONSHIP_H
#define MODEL_MWRELATIONSHIP_H

#include "control/MWClassDescription.h"
#include "access/MWAccessExport.h"
#include "model/MWPublished.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <atomic>
#include <cstdint>

class MWAttribute;
class MWEntity;
class MWExpressionArray;
class MWJoin;
class MWQualifier;

namespace internal {
class MWKnownKeySubsetMapping;
}

enum MWJoinSemantic : int {
    MWInnerJoin = 0,
    MWFullOuterJoin = 1,
    MWLeftOuterJoin = 2,
    MWRightOuterJoin = 3,
};

class MWACCESS_EXPORT MWRelationship : public BXObject {
    BX_CLASS(MWRelationship, BXObject)

    // A to-one relationship with delete rule nullify, an inner join and no flags.
    MWRelationship();
    ~MWRelationship() override;

    // --- Property lists ----------------------------------------------------------------------

    // The owner is the entity. Raises BXInvalidArgumentException when the destination names
    // no entity of the model or its group and the group's delegate supplies none.
    MWRelationship* initWithPropertyList(BXDictionary* plist, BXObject* owner);
    // Sets the definition or the joins; run once every relationship of the entity exists. Runs
    // only once: a relationship that a definition needs before its turn is awakened early.
    void awakeWithPropertyList(BXDictionary* plist);
    void encodeIntoPropertyList(BXMutableDictionary* plist);

    // --- Queries -----------------------------------------------------------------------------

    BXString* name() const { return _name.get(); }
    MWEntity* entity() const { return _entity; }
    MWEntity* destinationEntity() const;
    // The path text of a flattened relationship; none for a simple one.
    Ref<BXString> definition() const;
    MWExpressionArray* componentRelationships() const { return _definitionArray.get(); }
    bool isFlattened() const { return _definitionArray != nullptr; }
    bool isToMany() const;
    bool isCompound() const;
    bool isParentRelationship();
    Ref<BXArray> sourceAttributes() const;
    Ref<BXArray> destinationAttributes() const;
    Ref<BXArray> joins() const;
    MWJoinSemantic joinSemantic() const { return _joinSemantic; }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    unsigned numberOfToManyFaultsToBatchFetch() const { return _batchCount; }
    bool ownsDestination() const { return _flags.ownsDestination; }
    MWDeleteRule deleteRule() const { return _flags.deleteRule; }
    bool isMandatory() const { return _flags.isMandatory; }
    bool propagatesPrimaryKey() const { return _flags.propagatesPrimaryKey; }
    MWQualifier* auxiliaryQualifier() const { return _qualifier.get(); }
    Ref<BXString> description() const override;
    // The name.
    Ref<BXString> valueForSQLExpression(BXObject* expression) const;
    bool referencesProperty(BXObject* property) const;
    MWJoin* joinForAttribute(MWAttribute* attribute) const;

    // --- Inverses ----------------------------------------------------------------------------

    bool isReciprocalToRelationship(MWRelationship* other);
    MWRelationship* inverseRelationship();
    MWRelationship* hiddenInverseRelationship();
    MWRelationship* anyInverseRelationship();
    bool isPropagatesPrimaryKeyPossible();

    // --- Qualifiers and keys -----------------------------------------------------------------

    // The destination rows of a source row, with the auxiliary qualifier; none when a join's
    // source value is absent or MWNull.
    Ref<MWQualifier> qualifierWithSourceRow(BXDictionary* row);
    Ref<MWQualifier> qualifierOmittingAuxiliaryQualifierWithSourceRow(BXDictionary* row);
    Ref<MWQualifier> qualifierForDBSnapshot(BXDictionary* snapshot);
    Ref<BXDictionary> primaryKeyForTargetRowFromSourceDBSnapshot(BXDictionary* snapshot);

    // --- Flattened paths ---------------------------------------------------------------------

    bool isMultiHop() const { return isFlattened(); }
    Ref<BXString> relationshipPath() const;
    MWRelationship* firstRelationship() const;
    MWRelationship* lastRelationship();
    bool isToManyToOne();
    MWEntity* intermediateEntity();
    bool foreignKeyInDestination();

    // --- Editing -----------------------------------------------------------------------------

    Ref<BXException> validateName(BXString* name);
    void setName(BXString* name);
    void setDefinition(BXString* definition);
    void setEntity(MWEntity* entity);
    void setToMany(bool flag);
    void setJoinSemantic(MWJoinSemantic semantic);
    void addJoin(MWJoin* join);
    void removeJoin(MWJoin* join);
    void setUserInfo(BXDictionary* userInfo);
    void beautifyName();
    void setNumberOfToManyFaultsToBatchFetch(unsigned count);
    void setDeleteRule(MWDeleteRule rule);
    void setIsMandatory(bool flag);
    void setOwnsDestination(bool flag);
    void setPropagatesPrimaryKey(bool flag);
    void setAuxiliaryQualifier(MWQualifier* qualifier);

    // Only mandatory relationships are checked: a to-one needs a value, a to-many at least one.
    Ref<BXException> validateValue(Ref<BXObject>& value);

    // === For the other layers of the access layer (not for applications) =====================

    // --- Property lists ----------------------------------------------------------------------

    // Awakens the relationship now if it was read and is still waiting for its turn, so that a
    // path through it sees its components and destination.
    void _awakeIfPending();

    // --- Qualifiers and keys -----------------------------------------------------------------

    Ref<BXDictionary> _foreignKeyForSourceRow(BXDictionary* row);
    internal::MWKnownKeySubsetMapping* _sourceRowToForeignKeyMapping();
    // Built once under the model lock, then read without it; kept until the next flush.
    BXDictionary* _sourceToDestinationKeyMap() BX_LIFETIMEBOUND;
    void _setSourceToDestinationKeyMap(BXDictionary* keyMap) { _keyMap.reset(Ref<BXDictionary>(keyMap)); }
    Ref<BXArray> _sourceAttributeNames() const;
    MWRelationship* _substitutionRelationshipForRow(BXDictionary* row);

    // --- Flattened paths ---------------------------------------------------------------------

    Ref<BXArray> _intermediateAttributes();
    Ref<BXDictionary> _leftSideKeyMap();
    Ref<BXDictionary> _rightSideKeyMap();

    // --- Editing -----------------------------------------------------------------------------

    void _flushCache();
    void _joinsChanged();
    // Drops the destination, the definition, the joins and the cached and hidden inverses (see
    // MWEntity::_disconnect): each can close a cycle of references (a join's attribute may be
    // defined through this relationship).
    void _disconnect();
    // Clears the entity without setEntity's bookkeeping, for an entity that is going away.
    void _forgetEntity() { _entity = nullptr; }

    // --- Names of delete rules and join semantics --------------------------------------------

    // Raise BXInvalidArgumentException for an unknown code or name.
    static Ref<BXString> _nameForJoinSemantic(int semantic);
    static MWJoinSemantic _joinSemanticForName(const BXString* name);
    static Ref<BXString> _nameForDeleteRule(int rule);
    // Logs and answers nullify for an unknown name.
    static MWDeleteRule _deleteRuleForName(const BXString* name, const BXString* relationshipName);

private:
    Ref<MWQualifier> destinationQualifier(BXDictionary* row);
    bool inverseIsStillValid() const;
    void setDestination(MWEntity* destination);

    Ref<BXString> _name;
    MWEntity* _entity = nullptr;  // not owned
    // Owned, so that a destination in another model stays valid; the model breaks the links
    // between its entities when it goes away.
    Ref<MWEntity> _destination;
    Ref<MWQualifier> _qualifier;
    Ref<MWExpressionArray> _definitionArray;
    Ref<BXArray> _joins;
    Ref<BXDictionary> _userInfo;
    internal::MWPublished<BXDictionary> _keyMap;
    unsigned _batchCount = 0;
    MWJoinSemantic _joinSemantic = MWInnerJoin;
    struct {
        bool isToMany = false;
        bool useBatchFaulting = false;
        MWDeleteRule deleteRule = MWDeleteRuleNullify;
        bool isMandatory = false;
        bool ownsDestination = false;
        bool propagatesPrimaryKey = false;
        bool isAwake = false;
    } _flags;
    Ref<BXDictionary> _plistToAwake;  // from initWithPropertyList until awakeWithPropertyList
    internal::MWPublished<internal::MWKnownKeySubsetMapping> _sourceRowToForeignKeyMappingCache;
    // Cached inverse, checked against the destination's relationships before use; this
    // relationship itself when there is none. Not owned. Stored with release once found, so
    // that a reader that finds it takes no lock.
    std::atomic<MWRelationship*> _inverseRelationship{nullptr};
    Ref<MWRelationship> _hiddenInverseRelationship;
};

#endif
