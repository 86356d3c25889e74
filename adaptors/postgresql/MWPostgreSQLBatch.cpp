// MWPostgreSQLBatch.cpp - the runs of a pipelined batch and the outcomes of the last one.
#include "adaptors/postgresql/MWPostgreSQLBatch.h"

#include "adaptor/MWAdaptorOperation.h"

namespace mwpostgresql {

// Picks neighbouring row changes that can share a pipeline and hands back their kept outcomes one
// at a time. `_next` moves forward past each run and `_taken` through the outcomes in the order
// they were kept, so operations have to be performed in batch order.
bool Batch::changesRows(const MWAdaptorOperation* operation) {
    int32_t op = operation->adaptorOperator();
    return op == MWAdaptorInsertOperator || op == MWAdaptorUpdateOperator || op == MWAdaptorDeleteOperator;
}

std::vector<MWAdaptorOperation*> Batch::runFrom(MWAdaptorOperation* operation) {
    size_t count = _operations->count(), first = _next;
    while (first < count && _operations->objectAtIndex(first) != operation) ++first;
    std::vector<MWAdaptorOperation*> run;
    for (size_t i = first; i < count; ++i) {
        auto next = static_cast<MWAdaptorOperation*>(_operations->objectAtIndex(i));
        if (!changesRows(next)) break;
        run.push_back(next);
    }
    // A run of two found at index 3 moves `_next` to 5; an operation that is not found leaves it
    // alone.
    if (first < count) _next = first + run.size();
    return run;
}

void Batch::forgetOutcomes() {
    _outcomes.clear();
    _taken = 0;
}

long Batch::takeOutcome() {
    if (!hasOutcomeFor(_current)) return -1;
    // Counted as taken before the failure is raised, so the same outcome cannot be answered twice.
    Outcome& outcome = _outcomes[_taken++];
    if (outcome.failure) outcome.failure->raise();
    return outcome.count;
}

}  // namespace mwpostgresql
