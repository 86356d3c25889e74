// MWDataSource.cpp - the abstract data source: what subclasses must supply and what they inherit.
#include "control/MWDataSource.h"

#include "control/MWArrayDataSource.h"
#include "control/MWClassDescription.h"
#include "control/MWDetailDataSource.h"
#include "control/MWEditingContext.h"
#include "control/MWKeyValueArchiving.h"
#include "control/MWRequestConcreteImplementation.h"

#include "plinth/BXArray.h"
#include "plinth/BXMethod.h"

// Gives data sources their defaults: the operations that need real objects raise, the description
// and the editing context are null, and createObject is built on those two, so a subclass that
// overrides them gets object creation without writing it. It also registers two concrete data
// sources for archiving.
BX_DEFINE_CLASS(MWDataSource, BXObject)

Ref<BXArray> MWDataSource::fetchObjects() {
    internal::MWRequestConcreteImplementation(this, "fetchObjects", MWDataSource::staticClass());
}

void MWDataSource::insertObject(BXObject*) {
    internal::MWRequestConcreteImplementation(this, "insertObject:", MWDataSource::staticClass());
}

void MWDataSource::deleteObject(BXObject*) {
    internal::MWRequestConcreteImplementation(this, "deleteObject:", MWDataSource::staticClass());
}

Ref<MWDataSource> MWDataSource::dataSourceQualifiedByKey(BXString*) {
    internal::MWRequestConcreteImplementation(this, "dataSourceQualifiedByKey:", MWDataSource::staticClass());
}

void MWDataSource::qualifyWithRelationshipKey(BXString*, BXObject*) {
    internal::MWRequestConcreteImplementation(this, "qualifyWithRelationshipKey:ofObject:", MWDataSource::staticClass());
}

Ref<MWClassDescription> MWDataSource::classDescriptionForObjects() const { return nullptr; }

Ref<MWEditingContext> MWDataSource::editingContext() const { return nullptr; }

Ref<BXObject> MWDataSource::createObject() {
    Ref<MWClassDescription> description = classDescriptionForObjects();
    if (!description) return nullptr;
    Ref<MWEditingContext> context = editingContext();
    // The context may be null here. The description is still asked for an object, which is then
    // returned without being inserted anywhere.
    Ref<BXObject> object = description->createInstanceWithEditingContext(context, nullptr);
    if (object && context) context->insertObject(object);
    return object;
}

void MWDataSource::registerOperations() {
    staticClass();

    using A = MWArrayDataSource;
    MWRegisterKeyValueArchivingClass<A>();
    BXRegisterCodingClass<A>(1);

    using D = MWDetailDataSource;
    BXClass* detail = D::staticClass();
    // The trailing colon in the registered name stands for the one argument.
    detail->addMethod("setDetailKey:", BXMethod(&D::setDetailKey));
    // Registered for both archive forms, because the class has a separate pair of encoding and
    // decoding methods for each.
    MWRegisterKeyValueArchivingClass<D>();
    BXRegisterCodingClass<D>(1);
}
