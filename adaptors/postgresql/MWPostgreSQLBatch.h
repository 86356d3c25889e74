// MWPostgreSQLBatch.h - a batch of adaptor operations in flight through the pipeline.
//
// While `performAdaptorOperations` runs, the channel keeps one of these for the batch. The
// abstract class performs the operations one by one; the first of each run of row changes
// (inserts, updates and deletes next to each other) sends the whole run through one pipeline,
// and the batch keeps the outcome the server gave each operation of the run. Each operation of
// the run then takes its own outcome instead of running again: the count of rows it changed, or
// its failure, raised as if it had just run.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLBATCH_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLBATCH_H

#include "plinth/BXArray.h"
#include "plinth/BXException.h"

#include <vector>

class MWAdaptorOperation;

namespace mwpostgresql {

class Batch {
public:
    explicit Batch(BXArray* operations) : _operations(operations) {}

    // Whether the operation changes rows, so that it may go through a pipeline.
    static bool changesRows(const MWAdaptorOperation* operation);

    // The run of row changes that starts at `operation` and has not been sent yet (empty when
    // the operation is not in the rest of the batch); the next run starts after it.
    std::vector<MWAdaptorOperation*> runFrom(MWAdaptorOperation* operation);
    // Only the first `sent` operations of the run answered from `runFrom` were sent: the others
    // are looked at again when performed.
    void runWasCut(size_t sent, size_t runSize) { _next -= runSize - sent; }

    // Keeps the outcomes of the run just sent, in order: a failure, or a count of rows changed.
    void keepCount(MWAdaptorOperation* operation, unsigned count) { _outcomes.push_back({operation, nullptr, count}); }
    void keepFailure(MWAdaptorOperation* operation, Ref<BXException> failure) {
        _outcomes.push_back({operation, std::move(failure), 0});
    }
    void forgetOutcomes();

    // The operation being performed, whose row change takes its outcome instead of running.
    void setCurrent(MWAdaptorOperation* operation) { _current = operation; }
    // Whether the next kept outcome is the operation's.
    bool hasOutcomeFor(const MWAdaptorOperation* operation) const {
        return operation && _taken < _outcomes.size() && _outcomes[_taken].operation == operation;
    }
    // The current operation's outcome: raises its failure or answers its row count; -1 when the
    // operation has none and must run.
    long takeOutcome();

private:
    struct Outcome {
        MWAdaptorOperation* operation;
        Ref<BXException> failure;
        unsigned count = 0;
    };

    Ref<BXArray> _operations;
    size_t _next = 0;  // where the next run may start
    MWAdaptorOperation* _current = nullptr;
    std::vector<Outcome> _outcomes;  // of the last run, in order
    size_t _taken = 0;
};

}  // namespace mwpostgresql

#endif
