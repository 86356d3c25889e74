// BenchObjectGraph.h - objects, identifiers and a store holding their rows in memory, for the
// benchmarks of editing contexts and faults.
#ifndef BENCH_BENCHOBJECTGRAPH_H
#define BENCH_BENCHOBJECTGRAPH_H

#include "control/MWControl.h"

#include <vector>

namespace bench {

// Employees with a name and a salary, as generic records.
class EmployeeDescription : public MWClassDescription {
public:
    Ref<BXString> entityName() const override { return _entity; }
    Ref<BXArray> attributeKeys() const override { return _keys; }
    Ref<BXObject> createInstanceWithEditingContext(MWEditingContext* context, MWGlobalID* globalID) const override {
        Ref<BXObject> made = MWGenericRecord::staticClass()->alloc();
        static_cast<MWGenericRecord*>(made.get())->initWithEditingContext(context, const_cast<EmployeeDescription*>(this), globalID);
        return made;
    }

private:
    Ref<BXString> _entity = BXStr("Employee");
    Ref<BXArray> _keys = BXArray::arrayWithStrings({"name", "salary"});
};

inline Ref<MWGlobalID> employeeID(int key) {
    Ref<BXNumber> number = BXNumber::numberWithInt(key);
    BXObject* value = number;
    return MWKeyGlobalID::globalIDWithEntityName(BXStr("Employee"), &value, 1);
}

// The rows of `count` employees, by key 0 to count - 1, and the store that fills objects from them.
class EmployeeStore : public MWCooperatingObjectStore {
public:
    explicit EmployeeStore(int count) {
        for (int i = 0; i < count; ++i) {
            names.push_back(BXString::stringWithFormat("employee %d", i));
            salaries.push_back(BXNumber::numberWithInt(1000 + i));
        }
    }
    bool ownsGlobalID(MWGlobalID*) const override { return true; }
    // What initialising an object directly costs too: its values, written by stored access.
    void fill(BXObject* object, int key) const {
        MWObserverSuppressionGuard filling;
        takeStoredValue(object, names[static_cast<size_t>(key)], "name");
        takeStoredValue(object, salaries[static_cast<size_t>(key)], "salary");
    }
    void initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext*) override {
        auto number = static_cast<BXNumber*>(static_cast<MWKeyGlobalID*>(globalID)->keyValues()[0].get());
        fill(object, static_cast<int>(number->intValue()));
    }

    std::vector<Ref<BXString>> names;
    std::vector<Ref<BXNumber>> salaries;
};

}  // namespace bench

#endif
