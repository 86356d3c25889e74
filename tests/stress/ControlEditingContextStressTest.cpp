// ControlEditingContextStressTest.cpp - editing contexts on several threads at once, each with
// its own objects of shared class descriptions: recording, looking up, firing faults of two
// classes in turn, going away. The casts the registry and the faults keep per dynamic type must
// be each thread's own.
#include "control/MWControl.h"

#include "StressThreads.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills a record or an array once the fault is cleared.
class StressFillingHandler : public MWFaultHandler {
    BX_CLASS(StressFillingHandler, MWFaultHandler)
    void completeInitializationOfObject(BXObject* object) override {
        MWFault::clearFault(object);
        if (auto array = BXCast<BXMutableArray>(object)) array->addObject(BXStr("filled"));
        else takeStoredValue(object, BXStr("filled"), "name");
    }
};
BX_DEFINE_CLASS(StressFillingHandler, MWFaultHandler)

Ref<MWGlobalID> lampID(int key) {
    Ref<BXNumber> number = BXNumber::numberWithInt(key);
    BXObject* value = number;
    return MWKeyGlobalID::globalIDWithEntityName(BXStr("Lamp"), &value, 1);
}

class StressLampDescription : public MWClassDescription {
public:
    Ref<BXString> entityName() const override { return BXStr("Lamp"); }
    Ref<BXArray> attributeKeys() const override { return BXArray::arrayWithStrings({"name"}); }
};

TEST(ControlEditingContextStressTest, ContextsOnSeveralThreadsKeepTheirOwnObjectsAndFaults) {
    constexpr int Threads = 4;
    constexpr int Objects = 2000;
    Ref<StressLampDescription> description = make<StressLampDescription>();
    std::vector<int> filled(Threads, 0);
    std::vector<int> found(Threads, 0);
    runAlongside(
        Threads,
        [&](int thread) {
            auto context = make<MWEditingContext>();
            context->initWithParentObjectStore(make<MWObjectStoreCoordinator>());
            std::vector<Ref<BXObject>> objects;
            for (int i = 0; i < Objects; ++i) {
                Ref<BXObject> object;
                if (i % 3 == 2) {
                    object = make<MWCheapCopyMutableArray>();  // not an enterprise object
                } else {
                    object = MWGenericRecord::staticClass()->alloc();
                    static_cast<MWGenericRecord*>(object.get())->initWithEditingContext(context, description, nullptr);
                }
                MWFault::makeObjectIntoFault(object, make<StressFillingHandler>());
                context->recordObject(object, lampID(thread * Objects + i));
                objects.push_back(object);
            }
            for (int i = 0; i < Objects; ++i) {
                Ref<MWGlobalID> globalID = lampID(thread * Objects + i);
                if (context->objectForGlobalID(globalID) == objects[i].get() &&
                    context->globalIDForObject(objects[i])->isEqual(globalID))
                    ++found[thread];
                MWFault::fire(objects[i]);
                if (!MWFault::isFault(objects[i])) ++filled[thread];
            }
        },
        [] {});
    for (int thread = 0; thread < Threads; ++thread) {
        EXPECT_EQ(found[thread], Objects) << "thread " << thread;
        EXPECT_EQ(filled[thread], Objects) << "thread " << thread;
    }
}

}  // namespace
