// JavaCallBaseline.cpp - the C++ side of the Java call benchmark (bench/java/BridgeBench.java):
// evaluates a key-value qualifier on a generic record of the benchmark model, in rounds of a
// million calls, as the Java benchmark does through its stub, and prints "cpp-ns-per-call VALUE".
//
//   JavaCallBaseline MODEL-DIRECTORY
#include "control/MWControl.h"
#include "model/MWAccess.h"
#include "plinth/BXProcessInfo.h"

#include <chrono>
#include <cstdio>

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
    // The fastest of five rounds of a million calls, as the Java side measures: the machine is
    // shared, and the fastest round is the one least disturbed.
    constexpr int calls = 1'000'000, rounds = 5;
    int held = 0;
    double fastest = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) held += qualifier->evaluateWithObject(record);
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        if (round == 0 || elapsed.count() < fastest) fastest = elapsed.count();
    }
    std::printf("cpp-ns-per-call %.2f\n", fastest / calls);
    return held == calls * rounds ? 0 : 1;
}
