// MWDetailDataSource.cpp - the objects that one relationship of a master object leads to.
#include "control/MWDetailDataSource.h"

#include "control/MWClassDescription.h"
#include "control/MWEditingContext.h"
#include "control/MWKeyValueArchiver.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWKeyValueUnarchiver.h"
#include "control/MWNull.h"
#include "control/MWRelationshipManipulation.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

// Reads and edits one relationship of a master object, chosen by a key. Until both the object and
// the key are set, fetching answers an empty array, while inserting and deleting raise. The class
// description is found through the master description or the master data source, the editing
// context through the master data source alone. Both archive forms save the same three values; the
// master object is not among them, so an unarchived data source must be qualified before it
// answers objects.
BX_DEFINE_CLASS(MWDetailDataSource, MWDataSource)

namespace {

// Archives hold the entity name instead of the description itself; decoding looks the description
// up again by that name.
Ref<BXString> entityNameOf(const MWClassDescription* description) { return description ? description->entityName() : nullptr; }

}  // namespace

MWDetailDataSource::MWDetailDataSource() = default;
MWDetailDataSource::~MWDetailDataSource() = default;

MWDetailDataSource* MWDetailDataSource::initWithMasterClassDescription(MWClassDescription* masterClassDescription,
                                                                       BXString* detailKey) {
    // No master data source is set on this path, so editingContext() answers null unless one comes
    // from elsewhere.
    _masterClassDescription = masterClassDescription;
    setDetailKey(detailKey);
    return this;
}

MWDetailDataSource* MWDetailDataSource::initWithMasterDataSource(MWDataSource* masterDataSource, BXString* detailKey) {
    _masterDataSource = masterDataSource;
    setDetailKey(detailKey);
    return this;
}

Ref<MWClassDescription> MWDetailDataSource::masterClassDescription() const {
    // A description set explicitly wins. Otherwise the master data source is asked on each call,
    // so a change in its answer is followed; setting null returns to that behaviour.
    if (_masterClassDescription) return _masterClassDescription;
    return _masterDataSource ? _masterDataSource->classDescriptionForObjects() : nullptr;
}

void MWDetailDataSource::setMasterClassDescription(MWClassDescription* masterClassDescription) {
    _masterClassDescription = masterClassDescription;
}

// Keeps its own copy, so the key does not depend on what the caller later does with the string.
void MWDetailDataSource::setDetailKey(BXString* detailKey) { _detailKey = detailKey ? BXCast<BXString>(detailKey->copy()) : nullptr; }

void MWDetailDataSource::qualifyWithRelationshipKey(BXString* key, BXObject* object) {
    setDetailKey(key);
    // A null object detaches the data source: the next fetch answers an empty array.
    _masterObject = object;
}

Ref<BXArray> MWDetailDataSource::fetchObjects() {
    if (!_masterObject || !_detailKey) return BXArray::array();
    Ref<BXObject> value = valueForKey(_masterObject, _detailKey);
    // An unset relationship may show up as a null pointer or as the MWNull object; both count as
    // empty.
    if (!value || value == MWNull::null()) return BXArray::array();
    if (auto array = BXCast<BXArray>(value.get())) return BXArray::arrayWithArray(array);
    // A to-one value is wrapped, so callers get an array either way: a relationship leading to a
    // single object X answers an array holding just X.
    return BXArray::arrayWithObject(value);
}

// An edit without a master would have nowhere to go, so it raises where fetchObjects answers
// empty. The operation text completes the message, as in "has no master object to insert into". A
// missing key raises the same message.
void MWDetailDataSource::requireMasterObject(const char* operation) const {
    if (!_masterObject || !_detailKey)
        BXException::raise(BXInternalInconsistencyException, "detail data source for key \"%@\" has no master object to %s",
                           _detailKey.get(), operation);
}

void MWDetailDataSource::insertObject(BXObject* object) {
    requireMasterObject("insert into");
    // Goes through the helper for both sides, so that the inverse relationship is kept in step
    // with the master's own.
    addObjectToBothSidesOfRelationshipWithKey(_masterObject, object, _detailKey);
}

void MWDetailDataSource::deleteObject(BXObject* object) {
    requireMasterObject("delete from");
    removeObjectFromBothSidesOfRelationshipWithKey(_masterObject, object, _detailKey);
}

Ref<MWDataSource> MWDetailDataSource::dataSourceQualifiedByKey(BXString* key) {
    // The new data source has this one as its master data source but no master object yet, so it
    // must be qualified before use. Descriptions and contexts resolve up the chain: a detail for
    // "address" made from a detail for "employees" asks the latter for its destination
    // description, then looks up "address" in it.
    return Ref<MWDataSource>(make<MWDetailDataSource>()->initWithMasterDataSource(this, key));
}

Ref<MWClassDescription> MWDetailDataSource::classDescriptionForObjects() const {
    Ref<MWClassDescription> master = masterClassDescription();
    return master && _detailKey ? master->classDescriptionForDestinationKey(_detailKey) : nullptr;
}

Ref<MWEditingContext> MWDetailDataSource::editingContext() const {
    return _masterDataSource ? _masterDataSource->editingContext() : nullptr;
}

void MWDetailDataSource::encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const {
    // These three key strings must match those in initWithKeyValueUnarchiver, which finds the
    // values by them.
    archiver->encodeObject(_masterDataSource, "masterDataSource");
    archiver->encodeObject(_detailKey, "detailKey");
    archiver->encodeObject(entityNameOf(_masterClassDescription), "masterClassDescription");
}

Ref<BXObject> MWDetailDataSource::initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) {
    Ref<BXObject> master = unarchiver->decodeObjectForKey("masterDataSource");
    Ref<BXObject> key = unarchiver->decodeObjectForKey("detailKey");
    Ref<BXObject> entityName = unarchiver->decodeObjectForKey("masterClassDescription");
    _masterDataSource = BXCast<MWDataSource>(master.get());
    setDetailKey(BXCast<BXString>(key.get()));
    _masterClassDescription = MWClassDescription::classDescriptionForEntityName(BXCast<BXString>(entityName.get()));
    return Ref<BXObject>(this);
}

void MWDetailDataSource::encodeWithCoder(BXCoder* coder) const {
    // The coder calls carry no keys, so initWithCoder must decode in this same order: master data
    // source, detail key, entity name.
    coder->encodeObject(_masterDataSource);
    coder->encodeObject(_detailKey);
    coder->encodeObject(entityNameOf(_masterClassDescription));
}

Ref<BXObject> MWDetailDataSource::initWithCoder(BXCoder* coder) {
    _masterDataSource = coder->decodeObjectOfClass<MWDataSource>();
    setDetailKey(coder->decodeObjectOfClass<BXString>());
    _masterClassDescription = MWClassDescription::classDescriptionForEntityName(coder->decodeObjectOfClass<BXString>());
    return Ref<BXObject>(this);
}
