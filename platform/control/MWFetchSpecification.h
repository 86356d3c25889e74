// MWFetchSpecification.h - what to fetch: an entity, a condition, an order and fetch options.
//
// A fetch specification is handed from an editing context through its object store to the
// database layer, which selects the rows of the named entity that the qualifier accepts, in the
// order of the sort orderings. The options:
//
//   usesDistinct               select each row once (SELECT DISTINCT); default no
//   isDeep                     include the rows of sub-entities; default yes
//   locksObjects               lock the fetched rows; default no
//   refreshesRefetchedObjects  let fetched rows replace the snapshots already held; default no
//   fetchLimit                 stop after this many objects; 0, the default, is no limit
//   promptsAfterFetchLimit     ask the editing context's message handler at the limit; default no
//   hints                      a dictionary of further instructions to the object store
//
// A fetch specification is a plain mutable value: setters change it in place, `copy` answers an
// independent one (the qualifier and sort orderings are shared, being immutable; the hints
// dictionary and its values are immutable copies).
#ifndef CONTROL_MWFETCHSPECIFICATION_H
#define CONTROL_MWFETCHSPECIFICATION_H

#include "control/MWControlExport.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXObject.h"

#include <iosfwd>
#include <string_view>

class BXArray;
class BXString;
class MWQualifier;

class MWCONTROL_EXPORT MWFetchSpecification : public BXObject {
    BX_CLASS(MWFetchSpecification, BXObject)

    MWFetchSpecification() = default;
    MWFetchSpecification* initWithEntityName(BXString* entityName, MWQualifier* qualifier, BXArray* sortOrderings,
                                             bool usesDistinct, bool isDeep, BXDictionary* hints);
    static Ref<MWFetchSpecification> fetchSpecificationWithEntityName(BXString* entityName, MWQualifier* qualifier,
                                                                      BXArray* sortOrderings);
    static Ref<MWFetchSpecification> fetchSpecificationWithEntityName(std::string_view entityName,
                                                                      MWQualifier* qualifier = nullptr,
                                                                      BXArray* sortOrderings = nullptr);

    BXString* entityName() const { return _entityName.get(); }
    void setEntityName(BXString* entityName);
    MWQualifier* qualifier() const { return _qualifier.get(); }
    void setQualifier(MWQualifier* qualifier);
    // MWSortOrdering objects, or none.
    BXArray* sortOrderings() const { return _sortOrderings.get(); }
    // Raises BXInvalidArgumentException for an element that is not a sort ordering.
    void setSortOrderings(BXArray* sortOrderings);
    bool usesDistinct() const { return _usesDistinct; }
    void setUsesDistinct(bool usesDistinct) { _usesDistinct = usesDistinct; }
    bool isDeep() const { return _isDeep; }
    void setIsDeep(bool isDeep) { _isDeep = isDeep; }
    bool locksObjects() const { return _locksObjects; }
    void setLocksObjects(bool locksObjects) { _locksObjects = locksObjects; }
    bool refreshesRefetchedObjects() const { return _refreshesRefetchedObjects; }
    void setRefreshesRefetchedObjects(bool refreshes) { _refreshesRefetchedObjects = refreshes; }
    unsigned fetchLimit() const { return _fetchLimit; }
    void setFetchLimit(unsigned fetchLimit) { _fetchLimit = fetchLimit; }
    bool promptsAfterFetchLimit() const { return _promptsAfterFetchLimit; }
    void setPromptsAfterFetchLimit(bool prompts) { _promptsAfterFetchLimit = prompts; }
    // Never none: an empty dictionary when no hints are set.
    BXDictionary* hints() const { return _hints.get(); }
    // Keeps an immutable copy, whose values are immutable copies too; none sets no hints.
    void setHints(BXDictionary* hints);

    Ref<BXObject> copy() const override;
    // Equal when every field is equal.
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    // One line: entity, qualifier text, orderings, the options that differ from the defaults and
    // the names of the hints.
    Ref<BXString> description() const override;
    // An indented tree with the qualifier's tree inside.
    void print(std::ostream& out, unsigned indent = 0) const;
    void dump() const;

private:
    Ref<BXString> _entityName;
    Ref<MWQualifier> _qualifier;
    Ref<BXArray> _sortOrderings;
    Ref<BXDictionary> _hints = BXDictionary::dictionary();
    unsigned _fetchLimit = 0;
    bool _usesDistinct = false;
    bool _isDeep = true;
    bool _locksObjects = false;
    bool _refreshesRefetchedObjects = false;
    bool _promptsAfterFetchLimit = false;
};

#endif
