// MWDatabaseChannel.cpp - selects, deep fetches and the objects made from fetched rows.
#include "database/MWDatabaseChannel.h"

#include "database/MWDatabase.h"
#include "database/MWDatabaseContext.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "model/MWEntity.h"
#include "model/MWEntityClassDescription.h"
#include "model/MWModel.h"
#include "model/MWRelationship.h"
#include "model/internal/MWDelegateBits.h"
#include "sql/MWQualifierRewriting.h"
#include "sql/MWSQLExpression.h"

#include "control/MWEditingContext.h"
#include "control/MWFault.h"
#include "control/MWFetchSpecification.h"
#include "control/MWObjectStoreCoordinator.h"
#include "control/MWObserverCenter.h"
#include "control/MWQualifier.h"
#include "plinth/BXException.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXScopeExit.h"

namespace {

// Pairs each delegate selector with the bit that records whether the delegate answers it. The same
// selector text is spelled out again where the message is sent in select and snapshotInEffect, so
// a change here must be repeated there, or the bit would vouch for a different message.
constexpr internal::MWDelegateOperation delegateOperations[] = {
    {"databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:",
     MWDatabaseChannelDelegateShouldSelectObjects},
    {"databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:", MWDatabaseChannelDelegateDidSelectObjects},
    {"databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:",
     MWDatabaseChannelDelegateShouldUsePessimisticLock},
    {"databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:",
     MWDatabaseChannelDelegateShouldUpdateSnapshot},
};

// Used before a specification is altered, so that the one the caller passed in keeps its own
// qualifier and entity name.
Ref<MWFetchSpecification> copyOf(MWFetchSpecification* fetchSpecification) {
    return BXCast<MWFetchSpecification>(fetchSpecification->copy().get());
}

}  // namespace

BX_DEFINE_CLASS(MWDatabaseChannel, BXObject)

MWDatabaseChannel::MWDatabaseChannel() = default;

// The adaptor channel is none when initialisation never ran or raised, hence the first test. An
// exception leaving a destructor would end the process, so a failing cancel is swallowed.
MWDatabaseChannel::~MWDatabaseChannel() {
    if (_adaptorChannel && _adaptorChannel->isFetchInProgress()) {
        try {
            _adaptorChannel->cancelFetch();
        } catch (const BXException&) {
            // The adaptor channel goes with the database channel: nothing is left to fetch.
        }
    }
}

// Raises without a context or when the adaptor context supplies no channel. The context is stored
// last, so a failed initialisation leaves it unset.
MWDatabaseChannel* MWDatabaseChannel::initWithDatabaseContext(MWDatabaseContext* context) {
    if (!context) BXException::raise(BXInvalidArgumentException, "%s: no database context given", "initWithDatabaseContext:");
    MWAdaptorContext* adaptorContext = context->adaptorContext();
    _adaptorChannel = adaptorContext->createAdaptorChannel();
    if (!_adaptorChannel)
        BXException::raise(BXInternalInconsistencyException, "%@: %@ 0x%x is unable to obtain new channel from %@ 0x%x",
                           BXStr("initWithDatabaseContext:"), BXStr(context->className()), context,
                           BXStr(adaptorContext->className()), adaptorContext);
    _databaseContext = context;
    return this;
}

void MWDatabaseChannel::openChannel() {
    if (!_adaptorChannel->isOpen()) _adaptorChannel->openChannel();
}

void MWDatabaseChannel::closeChannel() { _adaptorChannel->closeChannel(); }

bool MWDatabaseChannel::isFetchInProgress() const { return _adaptorChannel->isFetchInProgress(); }

// Drops the selects still queued by a deep fetch as well as the running one. The queue goes first,
// so it is gone even if the adaptor channel raises.
void MWDatabaseChannel::cancelFetch() {
    _fetchSpecifications = nullptr;
    if (_adaptorChannel->isFetchInProgress()) _adaptorChannel->cancelFetch();
}

// Delegate and bits are replaced together, so the recorded answers belong to the delegate now set.
void MWDatabaseChannel::setDelegate(BXObject* delegate) {
    _delegate = delegate;
    _delegateRespondsTo = internal::MWDelegateBits(delegate, delegateOperations);
}

// For relationships that lead into another model, looks up that model's database context under the
// current editing context. The answer is not used here, and without an editing context the walk is
// skipped.
void MWDatabaseChannel::setCurrentEntity(MWEntity* entity) {
    if (entity == _currentEntity.get()) return;
    _currentEntity = Ref<MWEntity>(entity);
    if (!entity || !_currentEditingContext) return;
    Ref<BXArray> relationships = entity->relationships();
    for (size_t i = relationships ? relationships->count() : 0; i-- > 0;) {
        auto relationship = BXCast<MWRelationship>(relationships->objectAtIndex(i));
        MWEntity* destination = relationship->destinationEntity();
        if (destination && destination->model() != entity->model())
            MWDatabaseContext::registeredDatabaseContextForModel(destination->model(), _currentEditingContext);
    }
}

// Also joins this channel's database context to the coordinator at the root of the editing
// context. A root store of another kind, or no editing context, leaves only the assignment.
void MWDatabaseChannel::setCurrentEditingContext(MWEditingContext* editingContext) {
    _currentEditingContext = editingContext;
    if (auto coordinator = BXCast<MWObjectStoreCoordinator>(editingContext ? editingContext->rootObjectStore() : nullptr))
        coordinator->addCooperatingObjectStore(_databaseContext);  // which ignores a store it holds
}

// --- Selecting --------------------------------------------------------------------------------

void MWDatabaseChannel::selectObjectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                            MWEditingContext* editingContext) {
    // Checked here because selectWithFetchSpecification takes a missing specification as the
    // request to run the next queued select.
    if (!fetchSpecification)
        BXException::raise(BXInternalInconsistencyException, "%@ -- %@ 0x%x: invoked with nil fetchSpecification",
                           BXStr("selectObjectsWithFetchSpecification:editingContext:"), BXStr(className()), this);
    Ref<MWFetchSpecification> specification(fetchSpecification);
    // An unknown entity name is not reported here: the specification goes on unrewritten and
    // selectWithFetchSpecification raises.
    MWEntity* entity = _databaseContext->database()->entityNamed(fetchSpecification->entityName());
    if (MWQualifier* qualifier = fetchSpecification->qualifier(); qualifier && entity) {
        Ref<MWQualifier> rewritten = schemaBasedQualifierWithRootEntity(qualifier, entity);
        // An unchanged qualifier comes back as the same object, so the copy is made only when
        // there is a new qualifier to put in it.
        if (rewritten.get() != qualifier) {
            specification = copyOf(fetchSpecification);
            specification->setQualifier(rewritten);
        }
    }
    selectWithFetchSpecification(specification, editingContext);
}

// Works in two modes. With a specification it starts a fetch, which may fill the queue of a deep
// fetch; without one it takes the next select from that queue, as fetchObject does when the rows
// of one entity run out.
void MWDatabaseChannel::selectWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                     MWEditingContext* editingContext) {
    if (!fetchSpecification && _fetchSpecifications) {
        // Held in a Ref before removeLastObject, since the queue may be the only other owner.
        Ref<MWFetchSpecification> next(BXCast<MWFetchSpecification>(_fetchSpecifications->lastObject()));
        _fetchSpecifications->removeLastObject();
        // An empty queue is stored as none, so fetchObject can test the pointer alone to learn
        // whether selects remain.
        if (_fetchSpecifications->count() == 0) _fetchSpecifications = nullptr;
        setCurrentEntity(_databaseContext->database()->entityNamed(next->entityName()));
        // Queued selects never carry a custom query, because a deep fetch is expanded only without
        // one.
        select(next, nullptr);
        return;
    }
    if (!fetchSpecification)
        BXException::raise(BXInternalInconsistencyException, "%@ -- %@ 0x%x: invoked with nil fetchSpecification",
                           BXStr("_selectWithFetchSpecification:editingContext:"), BXStr(className()), this);

    Ref<BXObject> customQuery = fetchSpecification->hints()->objectForKey(MWCustomQueryExpressionHintKey.view());
    // A hint given as text is turned into an expression of the adaptor's own class; select
    // evaluates it in place of a generated statement.
    if (auto text = BXCast<BXString>(customQuery))
        customQuery = MWSQLExpression::expressionForString(text, _adaptorChannel->adaptorContext()->adaptor()->expressionClass());
    // Must precede setCurrentEntity and queueDeepFetch, which both look up database contexts
    // through the current editing context.
    setCurrentEditingContext(editingContext);
    MWEntity* entity = _databaseContext->database()->entityNamed(fetchSpecification->entityName());
    if (!entity)
        BXException::raise(BXInvalidArgumentException,
                           "%@ -- %@ 0x%x:: fetch specification 0x%x references entity %@ which is not contained in the "
                           "models of the MWDatabase for this channel.",
                           BXStr("_selectWithFetchSpecification:editingContext:"), BXStr(className()), this,
                           fetchSpecification, fetchSpecification->entityName());
    setCurrentEntity(entity);

    Ref<BXArray> subEntities = entity->subEntities();
    if (fetchSpecification->isDeep() && !customQuery && subEntities && subEntities->count() > 0) {
        auto nodes = make<BXMutableArray>();
        queueDeepFetch(fetchSpecification, entity, nodes);
        // When all entities of the tree are abstract there is no node, and the method returns
        // without selecting anything.
        _fetchSpecifications = nodes->count() > 0 ? nodes : nullptr;
        if (_fetchSpecifications) selectWithFetchSpecification(nullptr, editingContext);
        return;
    }
    select(fetchSpecification, customQuery);
}

// Adds one specification per concrete entity, parent first and sub-entities from last to first. As
// the queue is emptied from its end, the order reverses: for A with sub-entities B and C the nodes
// are A, C, B, and the selects run B, C, A.
void MWDatabaseChannel::queueDeepFetch(MWFetchSpecification* fetchSpecification, MWEntity* entity,
                                       BXMutableArray* nodes) {
    // An abstract entity gets no select of its own, but its sub-entities are still visited.
    if (!entity->isAbstractEntity()) {
        Ref<MWFetchSpecification> node = copyOf(fetchSpecification);
        node->setEntityName(entity->name());
        nodes->addObject(node);
    }
    Ref<BXArray> subEntities = entity->subEntities();
    for (size_t i = subEntities ? subEntities->count() : 0; i-- > 0;) {
        auto subEntity = BXCast<MWEntity>(subEntities->objectAtIndex(i));
        // A sub-entity from another model is accepted only if that model resolves to this same
        // database context, since one channel runs all the selects. Raising here leaves the
        // channel's queue as it was, because the nodes are still in the caller's local array.
        if (subEntity->model() != entity->model() &&
            MWDatabaseContext::registeredDatabaseContextForModel(subEntity->model(), _currentEditingContext).get() !=
                _databaseContext)
            BXException::raise(BXInvalidArgumentException,
                               "%s: Cannot do a deep fetch on entity '%@' with parent '%@' because they are stored in "
                               "different databases.",
                               "_selectWithFetchSpecification:editingContext:", subEntity->name(), entity->name());
        queueDeepFetch(fetchSpecification, subEntity, nodes);
    }
}

// Runs one select for the current entity, which must be set beforehand. Leaves the lock and
// refresh flags that fetchObject and snapshotInEffect read for every row that follows.
void MWDatabaseChannel::select(MWFetchSpecification* fetchSpecification, BXObject* customQuery) {
    MWEntity* entity = _currentEntity.get();  // every select has one: its specification names it
    BXArray* attributes = entity->_attributesToFetch();

    if (Ref<BXObject> delegate = delegateFor(MWDatabaseChannelDelegateShouldSelectObjects)) {
        BXSelector should = BXSelectorFromString("databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:");
        Ref<BXObject> answer = delegate->performSelector(should, {_databaseContext, fetchSpecification, this});
        // A refusal returns before the flags are touched or a transaction begins, and no select is
        // started; fetchObject allows for this when it works through the queue.
        if (!internal::MWDelegateAnswersYes(answer)) return;
    }
    if (Ref<BXObject> delegate = delegateFor(MWDatabaseChannelDelegateShouldUsePessimisticLock)) {
        BXSelector should =
            BXSelectorFromString("databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:");
        Ref<BXObject> answer = delegate->performSelector(should, {_databaseContext, fetchSpecification, this});
        // The delegate's answer replaces both the context's update strategy and the
        // specification's own wish, so it can turn locking off as well as on.
        _isLocking = internal::MWDelegateAnswersYes(answer);
    } else {
        _isLocking = _databaseContext->updateStrategy() == 1 || fetchSpecification->locksObjects();
    }
    _isRefreshingObjects = fetchSpecification->refreshesRefetchedObjects();
    MWAdaptorContext* adaptorContext = _adaptorChannel->adaptorContext();
    // Database row locks last no longer than their transaction, so one must be open before a
    // locking select. A transaction already open is used as it is.
    if (_isLocking && adaptorContext->transactionNestingLevel() == 0) adaptorContext->beginTransaction();

    try {
        Ref<BXArray> keys = entity->primaryKeyAttributes();
        // fetchObject derives each row's identifier from its primary key, so an entity without one
        // is rejected before anything is sent to the database.
        if (!keys || keys->count() == 0)
            BXException::raise(BXInternalInconsistencyException,
                               "%@: %@ 0x%x attempted to select MWs from entity '%@' which has no primary key defined. "
                               "All entities must have a primary key specified. You should run the MWModeler "
                               "consistency checker on the model containing this entity and perform whatever actions "
                               "are necessary to ensure that the model is in a consistent state.",
                               BXStr("_selectWithFetchSpecification:editingContext:"), BXStr(className()), this,
                               entity->name());
        if (auto expression = BXCast<MWSQLExpression>(customQuery)) {
            _adaptorChannel->evaluateExpression(expression);
            // A custom expression does not tell the channel which attributes its columns stand
            // for, so they are set separately once it has been evaluated.
            _adaptorChannel->setAttributesToFetch(attributes);
        } else {
            _adaptorChannel->selectAttributes(attributes, fetchSpecification, _isLocking, entity);
        }
    } catch (...) {
        // One failed select ends the whole deep fetch: the remaining nodes are dropped before the
        // exception passes on.
        _fetchSpecifications = nullptr;
        throw;
    }

    if (Ref<BXObject> delegate = delegateFor(MWDatabaseChannelDelegateDidSelectObjects)) {
        BXSelector did = BXSelectorFromString("databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:");
        delegate->performSelector(did, {_databaseContext, fetchSpecification, this});
    }
}

// --- Fetching ---------------------------------------------------------------------------------

Ref<BXObject> MWDatabaseChannel::fetchObject() {
    // None is also the answer at the end of the rows, so callers cannot tell the end from a fetch
    // that was never started.
    if (!isFetchInProgress()) return nullptr;
    try {
        Ref<BXMutableDictionary> row = _adaptorChannel->fetchRowWithZone();
        // A loop rather than a single step, since the next select may have no rows or be refused
        // by the delegate. With C and A still queued and C empty, the first pass finds nothing and
        // the second answers the first row of A. Each pass removes a node, so it ends.
        while (!row && _fetchSpecifications) {
            // Cancels on the adaptor channel directly; this class's own cancelFetch would throw
            // away the queue being worked through.
            _adaptorChannel->cancelFetch();
            selectWithFetchSpecification(nullptr, _currentEditingContext);
            if (_adaptorChannel->isFetchInProgress()) row = _adaptorChannel->fetchRowWithZone();
        }
        if (!row) {
            _isLocking = false;
            return nullptr;
        }
        Ref<MWGlobalID> globalID = _currentEntity->globalIDForRow(row, true);
        if (!globalID)
            BXException::raise(BXInvalidArgumentException, "%s:  Cannot determine primary key for entity %@.",
                               "fetchObject", _currentEntity->name());
        bool changed = false;
        Ref<BXDictionary> snapshot = snapshotInEffect(row, globalID, changed);
        // Has to follow snapshotInEffect, which keeps the old snapshot of an object already
        // registered as locked. Registering first would hide an out of date snapshot from its
        // check.
        if (_isLocking) _databaseContext->registerLockedObjectWithGlobalID(globalID);
        // Posted only when an earlier snapshot was replaced, not for a row seen for the first
        // time. It comes before objectForRow, which returns a live object untouched but fills a
        // fault from the new snapshot.
        if (changed)
            BXNotificationCenter::defaultCenter()->postNotificationName(
                MWObjectsChangedInStoreNotification, _databaseContext,
                BXDictionary::dictionaryWithPairs({{BXStr(MWInvalidatedKey.view()), BXArray::arrayWithObject(globalID)}}));
        return objectForRow(globalID, snapshot);
    } catch (...) {
        _isLocking = false;
        // Drops the queue too, so after a failure the next call answers none instead of resuming
        // with another entity.
        cancelFetch();
        throw;
    }
}

// Decides which values the object is built from: the snapshot already held, the delegate's
// replacement or the fetched row. Sets changed only when a held snapshot is replaced, and leaves
// it alone otherwise.
Ref<BXDictionary> MWDatabaseChannel::snapshotInEffect(BXDictionary* row, MWGlobalID* globalID, bool& changed) {
    MWDatabase* database = _databaseContext->database();
    Ref<BXDictionary> snapshot = _databaseContext->snapshotForGlobalID(globalID);
    if (!snapshot) {
        database->recordSnapshot(row, globalID);
        return Ref<BXDictionary>(row);
    }
    if (Ref<BXObject> delegate = delegateFor(MWDatabaseChannelDelegateShouldUpdateSnapshot)) {
        BXSelector should =
            BXSelectorFromString("databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:");
        Ref<BXObject> answer = delegate->performSelector(should, {_databaseContext, snapshot, row, globalID, this});
        // Compared by identity: answering the current snapshot keeps it, while an equal copy
        // counts as a replacement.
        if (answer.get() == snapshot.get()) return snapshot;
        // Any other answer, such as none or an empty dictionary, leaves the decision to the rules
        // below.
        if (auto replacement = BXCast<BXDictionary>(answer); replacement && replacement->count() > 0) {
            database->recordSnapshot(replacement, globalID);
            changed = true;
            return Ref<BXDictionary>(replacement);
        }
    }
    // In a plain fetch the held snapshot wins over newer data. If it says 5 and the row says 7,
    // the object is built from 5 and the 7 is discarded.
    if (!_isLocking && !_isRefreshingObjects) return snapshot;
    // Equal values need neither a new snapshot nor a notification.
    if (_databaseContext->isObjectLockedWithGlobalID(globalID) || row->isEqual(snapshot)) return snapshot;
    // Locking a row whose values differ from the snapshot would lock against stale data, so
    // without refreshing this raises, and fetchObject then cancels the fetch.
    if (!_isRefreshingObjects)
        BXException::raise(BXInternalInconsistencyException,
                           "%@ -- %@ 0x%x: attempt to lock object that has out of date snapshot: %@",
                           BXStr("fetchObject"), BXStr(className()), this, globalID);
    database->recordSnapshot(row, globalID);
    changed = true;
    return Ref<BXDictionary>(row);
}

// A live object is returned as it stands, a fault is filled in place so that references to it stay
// valid, and otherwise a new object is made. Only the last two are initialised and sent the awake
// message.
Ref<BXObject> MWDatabaseChannel::objectForRow(MWGlobalID* globalID, BXDictionary* snapshot) {
    MWEditingContext* editingContext = _currentEditingContext;
    Ref<BXObject> object(editingContext->objectForGlobalID(globalID));
    if (object && !MWFault::isFault(object)) return object;
    if (object) {
        // Registered under an identifier whose sub-entity was open: the object was made for the
        // whole tree and becomes one of the row's entity where it is.
        MWGlobalID* registered = editingContext->globalIDForObject(object);
        MWFault::clearFault(object);
        // Needed only for an identifier that was not final; a fault under a final one goes
        // straight to initialisation.
        if (registered && !registered->isFinal()) _currentEntity->initObject(object, editingContext, globalID);
    } else {
        object = _currentEntity->classDescriptionForInstances()->createInstanceWithEditingContext(editingContext, globalID);
        // Recorded before initialisation, so that a lookup of the identifier made meanwhile can
        // find this object rather than make a second one.
        editingContext->recordObject(object, globalID);
    }
    {
        // Keeps the values set during initialisation from being observed as edits. The guard ends
        // with this block, so changes made in awakeFromFetchInEditingContext: are observed.
        MWObserverSuppressionGuard suppressed;
        // initializeObject has no parameter for the snapshot, so it is left with the database
        // context for the length of the call. The scope exit clears it even when initialisation
        // raises, so no later object can pick up this row.
        _databaseContext->_setCurrentRow(globalID, snapshot);
        BXScopeExit clearRow([this]() noexcept { _databaseContext->_setCurrentRow(nullptr, nullptr); });
        editingContext->initializeObject(object, globalID, editingContext);
    }
    sendAwakeFromFetch(object);
    return object;
}

void MWDatabaseChannel::sendAwakeFromFetch(BXObject* object) {
    static const BXSelector awake = BXSelectorFromString("awakeFromFetchInEditingContext:");
    // Remembers the answer for the last class only, which suits rows arriving in runs of one
    // class: a hundred objects of the same class cost one respondsToSelector call.
    if (object->classObject() != _awakeClass) {
        _awakeClass = object->classObject();
        _awakeClassResponds = object->respondsToSelector(awake);
    }
    if (_awakeClassResponds) object->performSelector(awake, {_currentEditingContext});
}
