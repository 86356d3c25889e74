// MWArrayDataSource.cpp - a data source over an array of objects held in memory.
#include "control/MWArrayDataSource.h"

#include "control/MWClassDescription.h"
#include "control/MWDetailDataSource.h"
#include "control/MWEditingContext.h"
#include "control/MWKeyValueArchiver.h"
#include "control/MWKeyValueUnarchiver.h"

#include "plinth/BXException.h"

// Keeps the objects in a private mutable array and copies on the way in and out, so later inserts
// and deletes change neither the array given nor one already fetched. Initialisation sets the
// class description and editing context together, and keyed unarchiving goes through it too, while
// decoding with a coder sets the class description alone. Both archive forms write the description
// as an entity name and look it up again when read.
BX_DEFINE_CLASS(MWArrayDataSource, MWDataSource)

namespace {

// Answers none without a class description, so both encoders work on a data source that was never
// given one.
Ref<BXString> entityNameOf(const MWClassDescription* description) { return description ? description->entityName() : nullptr; }

}  // namespace

// Starting with an empty array lets objects be inserted and fetched before setArray is called.
MWArrayDataSource::MWArrayDataSource() : _objects(make<BXMutableArray>()) {}
MWArrayDataSource::~MWArrayDataSource() = default;

MWArrayDataSource* MWArrayDataSource::initWithClassDescription(MWClassDescription* classDescription,
                                                               MWEditingContext* editingContext) {
    _classDescription = classDescription;
    _editingContext = editingContext;
    return this;
}

void MWArrayDataSource::setArray(BXArray* objects) {
    _objects = make<BXMutableArray>();
    _objects->addObjectsFromArray(objects);
}

Ref<BXArray> MWArrayDataSource::fetchObjects() { return BXArray::arrayWithArray(_objects); }

void MWArrayDataSource::insertObject(BXObject* object) {
    if (!object) BXException::raise(BXInvalidArgumentException, "no object given to insert into an array data source");
    _objects->addObject(object);
}

void MWArrayDataSource::deleteObject(BXObject* object) {
    // Removes one entry per call: with A held twice, as in [A, B, A], one delete still leaves an
    // A.
    size_t index = _objects->indexOfObjectIdenticalTo(object);
    if (index != BXArray::NotFound) _objects->removeObjectAtIndex(index);
}

Ref<MWDataSource> MWArrayDataSource::dataSourceQualifiedByKey(BXString* key) {
    return Ref<MWDataSource>(make<MWDetailDataSource>()->initWithMasterDataSource(this, key));
}

Ref<MWClassDescription> MWArrayDataSource::classDescriptionForObjects() const { return _classDescription; }

Ref<MWEditingContext> MWArrayDataSource::editingContext() const { return _editingContext; }

void MWArrayDataSource::encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const {
    archiver->encodeObject(entityNameOf(_classDescription), "classDescription");
    archiver->encodeReferenceToObject(_editingContext, "editingContext");
}

Ref<BXObject> MWArrayDataSource::initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) {
    Ref<BXObject> entityName = unarchiver->decodeObjectForKey("classDescription");
    Ref<BXObject> context = unarchiver->decodeObjectReferenceForKey("editingContext");
    // The casts turn a decoded value of another class into none. The keys read above must stay the
    // same as those the encoder writes.
    initWithClassDescription(MWClassDescription::classDescriptionForEntityName(BXCast<BXString>(entityName.get())),
                             BXCast<MWEditingContext>(context.get()));
    return Ref<BXObject>(this);
}

// The name is written without a key, so initWithCoder must read back exactly this one value.
void MWArrayDataSource::encodeWithCoder(BXCoder* coder) const { coder->encodeObject(entityNameOf(_classDescription)); }

Ref<BXObject> MWArrayDataSource::initWithCoder(BXCoder* coder) {
    // The editing context is not touched here, so a newly made data source has none after
    // decoding.
    _classDescription = MWClassDescription::classDescriptionForEntityName(coder->decodeObjectOfClass<BXString>());
    return Ref<BXObject>(this);
}
