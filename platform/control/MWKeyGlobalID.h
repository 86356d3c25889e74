// MWKeyGlobalID.h - global identifiers made of an entity name and primary-key values.
//
// The access layer makes one for every row it fetches (the entity's `globalIDForRow:`): the
// entity name and the values of the entity's primary-key attributes, in key order. Two
// identifiers are equal when their entity names are equal and their key values are equal
// position by position (compared with isEqual, so the number 1 and the number 1.0 are the same
// key); the hash is computed once, from the same parts. Any number of key values is allowed.
// Key values are copied as dictionary keys are, so a mutable value cannot change under an
// identifier; a missing value (none) is kept as MWNull.
//
// Rows of an inheritance tree get an MWKeySubclassGlobalID. Its identity rests on the root
// entity of the tree, so that an object reached through any level of the hierarchy has one
// identity: it is equal to every other key identifier, plain or subclass, with the same root
// entity name and key values, whatever sub-entity either one names. Beside the root it carries
//   - the sub-entity name: the row's exact entity, when it is known (then the identifier is
//     final), else none;
//   - the best entity name: the most specific entity known for the row (the one whose
//     `globalIDForRow:` made it).
// `entityName` answers the most specific of these (sub-entity, else best entity, else root),
// which is the entity that stores look up to fetch, fault and initialise the object;
// `rootEntityName` answers the name identity rests on.
#ifndef CONTROL_MWKEYGLOBALID_H
#define CONTROL_MWKEYGLOBALID_H

#include "control/MWControlExport.h"
#include "control/MWGlobalID.h"

#include <cstddef>
#include <span>
#include <vector>

class BXArray;
class BXString;

class MWCONTROL_EXPORT MWKeyGlobalID : public MWGlobalID {
    BX_CLASS(MWKeyGlobalID, MWGlobalID)

    // `keys` holds `keyCount` values (none stands for a missing value). Raises
    // BXInvalidArgumentException without an entity name, or for a count without values.
    MWKeyGlobalID(BXString* entityName, BXObject* const* keys, size_t keyCount);

    static Ref<MWKeyGlobalID> globalIDWithEntityName(BXString* entityName, BXObject* const* keys, size_t keyCount);

    // The entity of the object (see the subclass for inheritance trees).
    virtual BXString* entityName() const { return _entityName.get(); }
    // The entity name that equality and the hash rest on: the root entity of an inheritance tree.
    BXString* rootEntityName() const { return _entityName.get(); }
    std::span<const Ref<BXObject>> keyValues() const noexcept { return _keyValues; }
    size_t keyCount() const noexcept { return _keyValues.size(); }
    Ref<BXArray> keyValuesArray() const;

    bool isEqual(const BXObject* other) const override;
    Ref<BXString> description() const override;

protected:
    // The key values joined for descriptions: "7, 12".
    Ref<BXString> keyValuesText() const;

private:
    Ref<BXString> _entityName;
    std::vector<Ref<BXObject>> _keyValues;
};

class MWCONTROL_EXPORT MWKeySubclassGlobalID : public MWKeyGlobalID {
    BX_CLASS(MWKeySubclassGlobalID, MWKeyGlobalID)

    // `entityName` is the root entity's name; `subEntityName` the row's exact entity or none;
    // `bestEntityName` the most specific entity known (none stands for the sub-entity, or the
    // root when that is none too).
    MWKeySubclassGlobalID(BXString* entityName, BXString* subEntityName, BXString* bestEntityName, BXObject* const* keys,
                          size_t keyCount);

    static Ref<MWKeySubclassGlobalID> globalIDWithEntityName(BXString* entityName, BXString* subEntityName,
                                                            BXString* bestEntityName, BXObject* const* keys, size_t keyCount);

    BXString* entityName() const override;
    BXString* subEntityName() const { return _subEntityName.get(); }
    BXString* bestEntityName() const { return _bestEntityName.get(); }
    bool isFinal() const override { return _subEntityName != nullptr; }

    Ref<BXString> description() const override;

private:
    Ref<BXString> _subEntityName;
    Ref<BXString> _bestEntityName;
};

#endif
