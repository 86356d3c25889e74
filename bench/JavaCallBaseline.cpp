// JavaCallBaseline.cpp - the C++ side of the Java call benchmark (bench/java/BridgeBench.java):
// evaluates a key-value qualifier on a generic record of the benchmark model, in rounds of a
// million calls, as the Java benchmark does through its stub, and prints "cpp-ns-per-call VALUE";
// then reads a custom object's property through its accessor, called by name as native code calls
// it (the Java side calls its own accessor, which announces the read through a stub), and prints
// "cpp-accessor-ns-per-call VALUE".
//
//   JavaCallBaseline MODEL-DIRECTORY
#include "control/MWControl.h"
#include "access/MWAccess.h"
#include "plinth/BXProcessInfo.h"

#include <chrono>
#include <cstdio>

namespace {

class Clerk : public MWCustomObject {
    BX_CLASS(Clerk, MWCustomObject)
    Ref<BXString> name() const { return readProperty(_name); }
    void setName(BXString* name) { writeProperty(_name, name); }

private:
    Ref<BXString> _name;
};
BX_DEFINE_CLASS(Clerk, MWCustomObject)

// The fastest of five rounds of a million calls, as the Java side measures: the machine is
// shared, and the fastest round is the one least disturbed.
template <class F>
double fastestNanosecondsPerCall(F call) {
    constexpr int calls = 1'000'000, rounds = 5;
    double fastest = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) call();
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        if (round == 0 || elapsed.count() < fastest) fastest = elapsed.count();
    }
    return fastest / calls;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: JavaCallBaseline MODEL-DIRECTORY\n");
        return 2;
    }
    BXSetProcessArguments(argc, argv);
    Ref<MWModel> model = BXCast<MWModel>(MWModel::staticClass()->alloc())->initWithContentsOfFile(BXStr(argv[1]));
    MWEntity* entity = model ? model->entityNamed("Employee") : nullptr;
    if (!entity) {
        std::fprintf(stderr, "JavaCallBaseline: no entity Employee in %s\n", argv[1]);
        return 1;
    }
    Ref<MWGenericRecord> record = make<MWGenericRecord>();
    record->initWithEditingContext(nullptr, entity->classDescriptionForInstances(), nullptr);
    takeValue(record, BXStr("Ada"), "name");
    Ref<MWQualifier> qualifier = MWQualifier::qualifierWithQualifierFormat("name = 'Ada'");
    int held = 0;
    std::printf("cpp-ns-per-call %.2f\n", fastestNanosecondsPerCall([&] { held += qualifier->evaluateWithObject(record); }));

    Clerk::staticClass()->addMethod("name", BXMethod(&Clerk::name));
    auto clerk = make<Clerk>();
    clerk->initWithEditingContext(nullptr, entity->classDescriptionForInstances(), nullptr);
    clerk->setName(BXStr("Ada"));
    Ref<BXString> key = BXStr("name");
    size_t named = 0;
    std::printf("cpp-accessor-ns-per-call %.2f\n",
                fastestNanosecondsPerCall([&] { named += valueForKey(clerk, key.get()) ? 1 : 0; }));
    return held == 5'000'000 && named == 5'000'000 ? 0 : 1;
}
