// MWAdaptorChannel.h - the abstract row-level interface to a database: one cursor on a context's connection.
//
// The database layer selects, fetches, inserts, updates, deletes and locks rows only through
// channels, always naming the entity whose table is meant and passing rows as dictionaries keyed
// by attribute name. A concrete adaptor supplies the channel that builds SQL with its adaptor's
// expression class and talks to the server: every operation marked "must implement" below
// raises the must-implement error on this class. This class supplies what is the same for every
// database:
//
// - single-row update and delete, which raise unless exactly one row changed
//   (MWGeneralAdaptorException; an optimistic-locking failure when no row did);
// - locking a row and comparing it with its snapshot (`lockRowComparingAttributes`);
// - batches of adaptor operations with the failure report saving relies on
//   (`performAdaptorOperations`, see MWAdaptorException.h for the keys);
// - making rows from fetched column values (`dictionaryWithObjects`);
// - the delegate and debug flag, both normally the context's.
//
// States, as the concrete channel reports them:
//
//   closed    --openChannel-->         open
//   open      --selectAttributes, evaluateExpression of a query,
//               executeStoredProcedure that returns rows-->  fetching
//   fetching  --fetchRowWithZone answering none, cancelFetch-->  open
//   open      --closeChannel-->        closed
//
// Ownership: a channel owns its context and registers with it when initialised; it unregisters
// when destroyed. A channel is used by one thread at a time and takes no lock.
#ifndef ADAPTOR_MWADAPTORCHANNEL_H
#define ADAPTOR_MWADAPTORCHANNEL_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

class MWAdaptorContext;
class MWAdaptorOperation;
class MWEntity;
class MWFetchSpecification;
class MWModel;
class MWQualifier;
class MWSQLExpression;
class MWStoredProcedure;

namespace internal {
class MWAdaptorRowLayout;
class MWRowValues;
}

// The delegate operations, one bit each from the low bit; each is given the channel first. The
// first two serve `performAdaptorOperations`, the others the concrete channel.
// A foreign key read from a database's catalogue: the columns of `table` that refer to those of
// `referencedTable`, as (column, referenced column) pairs in key order. A referenced column left
// empty is the referenced table's primary-key column at the same position.
struct MWCatalogueForeignKey {
    std::string table;
    std::string referencedTable;
    std::vector<std::pair<std::string, std::string>> columns;
};

enum MWAdaptorChannelDelegateBit : uint32_t {
    MWAdaptorChannelDelegateWillPerformOperations = 1u << 0,  // adaptorChannel:willPerformOperations:
    MWAdaptorChannelDelegateDidPerformOperations = 1u << 1,   // adaptorChannel:didPerformOperations:exception:
    MWAdaptorChannelDelegateShouldSelectAttributes = 1u << 2,  // adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:
    MWAdaptorChannelDelegateDidSelectAttributes = 1u << 3,     // adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:
    MWAdaptorChannelDelegateWillFetchRow = 1u << 4,            // adaptorChannelWillFetchRow:
    MWAdaptorChannelDelegateDidFetchRow = 1u << 5,             // adaptorChannel:didFetchRow:
    MWAdaptorChannelDelegateDidChangeResultSet = 1u << 6,      // adaptorChannelDidChangeResultSet:
    MWAdaptorChannelDelegateDidFinishFetching = 1u << 7,       // adaptorChannelDidFinishFetching:
    MWAdaptorChannelDelegateShouldEvaluateExpression = 1u << 8,  // adaptorChannel:shouldEvaluateExpression:
    MWAdaptorChannelDelegateDidEvaluateExpression = 1u << 9,     // adaptorChannel:didEvaluateExpression:
    MWAdaptorChannelDelegateShouldExecuteStoredProcedure = 1u << 10,  // adaptorChannel:shouldExecuteStoredProcedure:withValues:
    MWAdaptorChannelDelegateDidExecuteStoredProcedure = 1u << 11,     // adaptorChannel:didExecuteStoredProcedure:withValues:
    MWAdaptorChannelDelegateShouldConstructStoredProcedureReturnValues = 1u << 12,  // adaptorChannelShouldConstructStoredProcedureReturnValues:
    MWAdaptorChannelDelegateShouldReturnValuesForStoredProcedure = 1u << 13,  // adaptorChannel:shouldReturnValuesForStoredProcedure:
};

class MWACCESS_EXPORT MWAdaptorChannel : public BXObject {
    BX_CLASS(MWAdaptorChannel, BXObject)

    MWAdaptorChannel();
    ~MWAdaptorChannel() override;

    // Registers with the context (which gives the channel its debug flag and delegate) and
    // keeps it.
    MWAdaptorChannel* initWithAdaptorContext(MWAdaptorContext* context);
    MWAdaptorContext* adaptorContext() const { return _context.get(); }

    // --- Must implement: connecting ----------------------------------------------------------

    // Open between `openChannel` and `closeChannel`.
    virtual bool isOpen();
    virtual void openChannel();
    virtual void closeChannel();

    // --- Must implement: fetching ------------------------------------------------------------

    // Starts a fetch of the entity's rows that match the specification's qualifier, in its sort
    // order, locking them when `lock` is set; the rows are keyed by the attributes' names.
    virtual void selectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock,
                                  MWEntity* entity);
    // The next row, or none when there are no more rows, which also ends the fetch.
    virtual Ref<BXMutableDictionary> fetchRowWithZone();
    // From a select or a query that yields rows until its last row is fetched or it is cancelled.
    virtual bool isFetchInProgress();
    virtual void cancelFetch();
    // Runs the expression's statement; a query leaves a fetch in progress.
    virtual void evaluateExpression(MWSQLExpression* expression);
    // Attributes describing the columns of the current result.
    virtual Ref<BXArray> describeResults();
    // The attributes that key the rows of the current result.
    virtual void setAttributesToFetch(BXArray* attributes);
    virtual Ref<BXArray> attributesToFetch();

    // --- Must implement: changing rows -------------------------------------------------------

    // Inserts one row; raises on failure.
    virtual void insertRow(BXDictionary* row, MWEntity* entity);
    // The number of rows changed, or deleted.
    virtual unsigned updateValuesInRowsDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier, MWEntity* entity);
    virtual unsigned deleteRowsDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity);
    // Runs the procedure; rows it returns are fetched like those of a select.
    virtual void executeStoredProcedure(MWStoredProcedure* storedProcedure, BXDictionary* values);
    // The return and output values of the last procedure run, keyed by argument name.
    virtual Ref<BXDictionary> returnValuesForLastStoredProcedureInvocation();

    // --- Defaults a concrete channel may override --------------------------------------------

    // Primary-key attribute name -> new value for a row about to be inserted; none here.
    virtual Ref<BXDictionary> primaryKeyForNewRowWithEntity(MWEntity* entity);
    // What the database's catalogue holds; none, or nothing done, here.
    virtual Ref<BXArray> describeTableNames();
    virtual Ref<MWModel> describeModelWithTableNames(BXArray* tableNames);
    virtual Ref<BXArray> describeStoredProcedureNames();
    virtual void describeStoredProceduresForModel(MWModel* model);
    virtual void addStoredProceduresNamed(BXArray* storedProcedureNames, MWModel* model);
    // For `describeModelWithTableNames:`: adds to the model, for each foreign key between the
    // tables of two of its entities, a to-one relationship of the referring entity named after
    // the referenced table ("department") and its inverse to-many named after the referring
    // table ("employees"), both inner joins; a name the entity already has gets a number
    // ("department2"). Tables and columns are matched ignoring case; a key naming a table or
    // column the model lacks is passed over.
    static void addRelationshipsForForeignKeys(MWModel* model, std::span<const MWCatalogueForeignKey> foreignKeys);

    // --- Conveniences for programs -----------------------------------------------------------

    // A new, open channel of a new context of an adaptor made for the model (`adaptorWithModel`,
    // with the model's connection dictionary): what a program needs to read and write the model's
    // database. Raises what making the adaptor or opening the channel raises.
    static Ref<MWAdaptorChannel> openChannelForModel(MWModel* model);
    // Selects the entity's attributes to fetch from the rows the qualifier describes (none: every
    // row), in the order of the sort orderings, and answers them all, or the first `limit` when it
    // is not 0; the fetch is over when it answers. Rows are keyed by attribute name; for a
    // flattened attribute more than one relationship away they also hold the key of each row on
    // the way under a hidden name ("NeededByMWF0", ...) that is no attribute of the entity.
    Ref<BXArray> fetchRows(MWEntity* entity, MWQualifier* qualifier = nullptr, BXArray* sortOrderings = nullptr,
                           unsigned limit = 0);

    // --- Shared operations -------------------------------------------------------------------

    // Updates, or deletes, the one row the qualifier describes (through the must-implement
    // operation on rows). More than one row raises MWGeneralAdaptorException with the count; no
    // row raises an optimistic-locking failure.
    virtual void updateValuesInRowDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier, MWEntity* entity);
    virtual void deleteRowDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity);
    // Begins a transaction when none is open, selects with a lock the row the qualifier
    // describes, reading the attributes given (none: the primary key), and compares each with
    // the snapshot's value under the entity's snapshot key for its name. No row, or a row whose
    // values differ, raises an optimistic-locking failure; more than one row raises
    // MWGeneralAdaptorException.
    virtual void lockRowComparingAttributes(BXArray* attributes, MWEntity* entity, MWQualifier* qualifier,
                                            BXDictionary* snapshot);
    // Begins a transaction when none is open (it stays open: committing is the caller's), then
    // performs the operation as its operator says. An operator outside the five raises
    // MWGeneralAdaptorException naming the operator and the entity.
    virtual void performAdaptorOperation(MWAdaptorOperation* operation);
    // Performs the operations in order (the delegate's `adaptorChannel:willPerformOperations:`
    // may replace the array) until one raises. An exception named MWGeneralAdaptorException is
    // kept by the failing operation and raised again with MWAdaptorOperationsKey (the array
    // performed) and MWFailedAdaptorOperationKey (the failing operation) added to its user info;
    // later operations are not attempted and earlier ones are not undone. The delegate's
    // `adaptorChannel:didPerformOperations:exception:` then decides what is raised (its answer,
    // none for nothing). Any other exception passes unchanged, without telling the delegate.
    virtual void performAdaptorOperations(BXArray* operations);

    // A row for a concrete channel: `objects` holds one fetched value per attribute, by column
    // position (none for a column without value, which leaves no entry). Rows of the entity's own
    // fetch list, or of any list whose names all have a slot in the entity's adaptor-row layout,
    // are known-key dictionaries of that layout: one allocation each, no key hashed; other lists
    // (stored-procedure results, custom columns) give plain dictionaries; an empty list gives an
    // empty row. The layout is worked out once and kept while the same array is passed, so a
    // concrete channel passes the array it selected with for every row of a fetch. Raises
    // BXInvalidArgumentException when the number of values differs from the number of attributes.
    Ref<BXMutableDictionary> dictionaryWithObjects(std::span<BXObject* const> objects, BXArray* attributes);
    // The same from the values a concrete channel's column readers wrote, one per attribute
    // (control/MWRowValues.h): a known-key row keeps them in place and makes each value object
    // when it is first asked for; a plain row gets the objects now.
    Ref<BXMutableDictionary> rowWithValues(internal::MWRowValues& values, BXArray* attributes);

    // --- Delegate and debugging --------------------------------------------------------------

    // The delegate is not owned: it is held weakly, and none once it has gone away. Normally the
    // context's; setting it here does not change the context's.
    Ref<BXObject> delegate() const { return _delegate.load(); }
    // Keeps the delegate and records which of its operations it implements, on every call.
    void setDelegate(BXObject* delegate);
    bool delegateRespondsTo(MWAdaptorChannelDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 && !_delegate.isCleared();
    }
    // The delegate when it implements the operation and is still there; else none.
    Ref<BXObject> delegateFor(MWAdaptorChannelDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 ? _delegate.load() : nullptr;
    }
    // Set by the context; concrete channels log their statements while it is set.
    bool isDebugEnabled() const { return _debug; }
    void setDebugEnabled(bool flag) { _debug = flag; }

    // Raises MWGeneralAdaptorException with the reason and the user info
    // { MWAdaptorFailureKey = MWAdaptorOptimisticLockingFailure }.
    [[noreturn]] void _raiseOptimisticLockingExceptionWithReason(const BXString* reason) const;

protected:
    // --- For concrete channels: telling the delegate ------------------------------------------

    // Each sends the delegate operation of its name when the delegate implements it. A select,
    // or an evaluation, is made only when `delegateShouldSelectAttributes`, or
    // `delegateShouldEvaluateExpression`, answers yes: the delegate answered YES, or nothing.
    bool delegateShouldSelectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock,
                                        MWEntity* entity);
    void delegateDidSelectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock,
                                     MWEntity* entity);
    void delegateWillFetchRow();
    void delegateDidFetchRow(BXDictionary* row);
    // After a query's evaluation leaves new rows to fetch.
    void delegateDidChangeResultSet();
    // When a fetch ends: its last row fetched, or cancelled.
    void delegateDidFinishFetching();
    bool delegateShouldEvaluateExpression(MWSQLExpression* expression);
    void delegateDidEvaluateExpression(MWSQLExpression* expression);

private:
    bool _debug = false;
    Ref<MWAdaptorContext> _context;
    BXWeak<BXObject> _delegate;
    uint32_t _delegateRespondsTo = 0;
    // The row layout of the attribute list last given to `dictionaryWithObjects` or `rowWithValues`.
    Ref<internal::MWAdaptorRowLayout> _rowLayout;
};

#endif
