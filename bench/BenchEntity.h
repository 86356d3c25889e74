// BenchEntity.h - the entity the model benchmarks read: one table of number columns.
#ifndef BENCH_BENCHENTITY_H
#define BENCH_BENCHENTITY_H

#include "access/MWAccess.h"

namespace bench {

// An entity "Measurement" of `count` integer columns "column00", ..., every one a class property;
// the first is the primary key and the locking attribute. Nothing of it is built yet.
inline Ref<MWEntity> measurementEntity(int count) {
    auto attributes = make<BXMutableArray>();
    auto names = make<BXMutableArray>();
    for (int i = 0; i < count; ++i) {
        Ref<BXString> name = BXString::stringWithFormat("column%02d", i);
        attributes->addObject(BXDictionary::dictionaryWithPairs({{BXStr("name"), name},
                                                                 {BXStr("columnName"), name},
                                                                 {BXStr("externalType"), BXStr("integer")},
                                                                 {BXStr("valueClassName"), BXStr("BXNumber")},
                                                                 {BXStr("valueType"), BXStr("i")}}));
        names->addObject(name);
    }
    auto plist = make<BXMutableDictionary>();
    plist->setObject(BXStr("Measurement"), "name");
    plist->setObject(attributes, "attributes");
    plist->setObject(names, "classProperties");
    plist->setObject(BXArray::arrayWithObject(names->firstObject()), "primaryKeyAttributes");
    plist->setObject(BXArray::arrayWithObject(names->firstObject()), "attributesUsedForLocking");
    Ref<MWEntity> entity = make<MWEntity>();
    entity->initWithPropertyList(plist, nullptr);
    return entity;
}

}  // namespace bench

#endif
