// MWDatabaseContextFetching.cpp - a database context's channels, its fetches, result caches,
// and the objects and faults it makes from snapshots.
#include "database/MWDatabaseContext.h"

#include "database/MWAccessFaultHandlers.h"
#include "database/MWDatabase.h"
#include "database/MWDatabaseChannel.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorException.h"
#include "model/MWEntity.h"
#include "model/MWEntityClassDescription.h"
#include "model/MWRelationship.h"
#include "model/internal/MWDelegateBits.h"
#include "sql/MWQualifierRewriting.h"

#include "control/MWCheapCopyArray.h"
#include "control/MWEditingContext.h"
#include "control/MWFault.h"
#include "control/MWFetchSpecification.h"
#include "control/MWKeyGlobalID.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"
#include "control/MWObserverCenter.h"
#include "control/MWQualifier.h"
#include "control/MWRelationshipManipulation.h"
#include "control/MWSortOrdering.h"
#include "plinth/BXException.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXNumber.h"
#include "plinth/BXScopeExit.h"

#include <algorithm>

namespace {

// A hint that is a number or a boolean, else the fetch specification's own setting.
unsigned fetchLimitOf(MWFetchSpecification* fetchSpecification) {
    // Zero counts as no limit in fetchThroughChannel, so a hint of 0 lifts the specification's own
    // limit: with a fetchLimit of 50 and a hint of 0, all rows are read.
    auto hint = BXCast<BXNumber>(fetchSpecification->hints()->objectForKey(MWFetchLimitHintKey.view()));
    return hint ? hint->unsignedIntValue() : fetchSpecification->fetchLimit();
}

bool promptsAfterFetchLimit(MWFetchSpecification* fetchSpecification) {
    auto hint = BXCast<BXNumber>(fetchSpecification->hints()->objectForKey(MWPromptAfterFetchLimitHintKey.view()));
    return hint ? hint->boolValue() : fetchSpecification->promptsAfterFetchLimit();
}

// The one qualifier, the OR of several, or none.
Ref<MWQualifier> eitherOf(BXArray::Storage qualifiers) {
    // Null tells the callers there is nothing to fetch. They must test for it, because a fetch
    // specification built with a null qualifier asks for the whole entity, as populatedResultCache
    // does on purpose.
    if (qualifiers.empty()) return nullptr;
    if (qualifiers.size() == 1) return Ref<MWQualifier>(static_cast<MWQualifier*>(qualifiers.front().get()));
    return MWOrQualifier::qualifierWithQualifierArray(make<BXArray>(std::move(qualifiers)));
}

// The head of the batch list kept under the name, made on first use.
MWFaultHandler* batchListHead(BXMutableDictionary* lists, BXString* name) {
    // The head is a plain MWFaultHandler that stands for no object. New faults are linked right
    // behind it, so a list runs from newest to oldest, and the walks in _fireFault end at the head
    // because it does not cast to MWAccessFaultHandler.
    if (auto head = BXCast<MWFaultHandler>(lists->objectForKey(name))) return head;
    lists->setObject(make<MWFaultHandler>(), name);
    return static_cast<MWFaultHandler*>(lists->objectForKey(name));  // the list keeps it
}

MWKeyGlobalID* requireKeyGlobalID(MWGlobalID* globalID, const char* operation) {
    auto keyGlobalID = BXCast<MWKeyGlobalID>(globalID);
    if (!keyGlobalID)
        BXException::raise(BXInvalidArgumentException,
                           "%s: The globalID %@ must be an MWKeyGlobalID to be able to construct a fault.", operation,
                           globalID);
    return keyGlobalID;
}

}  // namespace

// --- Channels ---------------------------------------------------------------------------------

void MWDatabaseContext::registerChannel(MWDatabaseChannel* channel) {
    // Both checks run before the array is touched, so a refused channel leaves the registrations
    // as they were. A null channel is refused here too.
    if (!channel || channel->databaseContext() != this)
        BXException::raise(BXInternalInconsistencyException,
                           "%s: databaseChannel:0x%x attempted to register with databaseContext:0x%x that is not its parent",
                           "registerChannel:", channel, this);
    if (_registeredChannels->containsObjectIdenticalTo(channel))
        BXException::raise(BXInternalInconsistencyException,
                           "Attempt to register databaseChannel:0x%x twice with databaseContext:0x%x", channel, this);
    _registeredChannels->addObject(channel);
    channel->setDelegate(delegate());
}

void MWDatabaseContext::unregisterChannel(MWDatabaseChannel* channel) {
    // The search goes by identity. Removal ends the array's hold on the channel, so a raw pointer
    // from availableChannel stays usable afterwards only if something else holds the channel.
    size_t index = _registeredChannels->indexOfObjectIdenticalTo(channel);
    if (index == BXArray::NotFound)
        BXException::raise(BXInternalInconsistencyException,
                           "Attempt to unregister unknown databaseChannel:0x%x with databaseContext:0x%x", channel, this);
    _registeredChannels->removeObjectAtIndex(index);
}

Ref<BXArray> MWDatabaseContext::registeredChannels() const {
    // Callers get a copy, so they can walk it while channels are registered or unregistered. With
    // no channels the answer is null, not an empty array.
    return _registeredChannels->count() > 0 ? Ref<BXArray>(make<BXArray>(*_registeredChannels)) : nullptr;
}

// Looks for an idle channel, then posts a notification so that an observer may register one, then
// looks again. A channel is created here only when none is registered at all; if all the
// registered ones are busy the answer is null, which _obtainOpenChannel turns into an exception.
MWDatabaseChannel* MWDatabaseContext::availableChannel() {
    auto freeChannel = [this]() -> MWDatabaseChannel* {
        // Walks from the last registered channel back, so a channel just added by an observer of
        // the notification is found first.
        for (size_t i = _registeredChannels->count(); i-- > 0;) {
            auto channel = static_cast<MWDatabaseChannel*>(_registeredChannels->objectAtIndex(i));
            if (!channel->isFetchInProgress()) return channel;
        }
        return nullptr;
    };
    if (MWDatabaseChannel* channel = freeChannel()) return channel;
    BXNotificationCenter::defaultCenter()->postNotificationName(MWDatabaseChannelNeededNotification, this);
    if (MWDatabaseChannel* channel = freeChannel()) return channel;
    if (_registeredChannels->count() > 0) return nullptr;
    Ref<MWDatabaseChannel> channel = make<MWDatabaseChannel>();
    channel->initWithDatabaseContext(this);
    registerChannel(channel);
    return static_cast<MWDatabaseChannel*>(_registeredChannels->lastObject());  // the registration keeps it
}

MWDatabaseChannel* MWDatabaseContext::_obtainOpenChannel() {
    MWDatabaseChannel* channel = availableChannel();
    if (!channel)
        BXException::raise(BXInternalInconsistencyException, "%@ -- %@ 0x%x: no database channel is available",
                           BXStr("_obtainOpenChannel"), BXStr(className()), this);
    if (!openChannelWithLoginPanel(channel))
        BXException::raise(BXInternalInconsistencyException, "%@ -- %@ 0x%x: failed to open database channel",
                           BXStr("_obtainOpenChannel"), BXStr(className()), this);
    return channel;
}

// Returns true once the adaptor channel is open. The order is a first try, then the login panel if
// the delegate allows it, then one more try if the panel reports a valid connection dictionary.
bool MWDatabaseContext::openChannelWithLoginPanel(MWDatabaseChannel* channel) {
    MWAdaptorChannel* adaptorChannel = channel->adaptorChannel();
    if (adaptorChannel->isOpen()) return true;
    // An adaptor failure to open may be mended by the login panel; the last one is raised when
    // the channel stays closed.
    Ref<BXException> pending;
    // Only the general adaptor exception is kept for later; any other leaves at once, without a
    // login panel. The exception is copied because the caught reference ends with the handler, and
    // a failure in the second try replaces the one from the first.
    auto tryOpening = [&] {
        try {
            adaptorChannel->openChannel();
        } catch (const BXException& exception) {
            if (!exception.hasName(MWGeneralAdaptorException)) throw;
            pending = exception.copyException();
        }
    };
    tryOpening();
    if (adaptorChannel->isOpen()) return true;
    // Without a delegate that takes this message the panel runs; a delegate can only hold it back.
    bool runsPanel = true;
    if (Ref<BXObject> delegate = delegateFor(MWDatabaseContextDelegateWillRunLoginPanel))
        runsPanel = internal::MWDelegateAnswersYes(delegate->performSelector(
            BXSelectorFromString("databaseContext:willRunLoginPanelToOpenDatabaseChannel:"), {this, channel}));
    if (runsPanel && adaptorChannel->adaptorContext()->adaptor()->runLoginPanelAndValidateConnectionDictionary())
        tryOpening();
    // An exception from the first try is dropped if the second opened the channel. A channel that
    // stays closed without having raised anything gives false, and _obtainOpenChannel raises its
    // own error for that.
    if (!adaptorChannel->isOpen() && pending) pending->raise();
    return adaptorChannel->isOpen();
}

// --- Fetching ---------------------------------------------------------------------------------

Ref<BXArray> MWDatabaseContext::objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                              MWEditingContext* editingContext) {
    if (!fetchSpecification)
        BXException::raise(BXInvalidArgumentException, "%s: no fetch specification given",
                           "objectsWithFetchSpecification:editingContext:");
    // An array from the delegate replaces the whole fetch: neither cache nor channel is used and
    // the did-fetch message is not sent. Any other answer, null included, lets the fetch go on.
    if (Ref<BXObject> delegate = delegateFor(MWDatabaseContextDelegateShouldFetchObjects)) {
        BXSelector should = BXSelectorFromString("databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:");
        if (auto answer = BXCast<BXArray>(delegate->performSelector(should, {this, fetchSpecification, editingContext})))
            return Ref<BXArray>(answer);
    }
    // An unknown entity name gives null here, which rules out the cache and leaves the request to
    // the channel.
    MWEntity* entity = _database->entityNamed(fetchSpecification->entityName());
    // A cache holds what was committed when it was filled: a fetch that locks, refreshes or runs
    // its own SQL must reach the database.
    bool cacheMayAnswer = entity && entity->cachesObjects() && !_ignoresEntityCaching && fetchSpecification->isDeep() &&
                          !fetchSpecification->locksObjects() && _updateStrategy != 1 &&
                          !fetchSpecification->refreshesRefetchedObjects() &&
                          !fetchSpecification->hints()->objectForKey(MWCustomQueryExpressionHintKey.view());
    if (cacheMayAnswer) {
        // The cache path evaluates the qualifier in memory against the objects. It is taken only
        // when there is no qualifier or the key check returns nothing to object to; otherwise the
        // database evaluates the qualifier.
        MWQualifier* qualifier = fetchSpecification->qualifier();
        if (!qualifier || !qualifier->validateKeysWithRootClassDescription(entity->classDescriptionForInstances()))
            return objectsFromResultCache(entity, fetchSpecification, editingContext);
    }
    // The did-fetch message belongs to this path. An answer from the cache is not reported, though
    // the fetch that first fills the cache passes through here and is.
    Ref<BXArray> objects = fetchThroughChannel(fetchSpecification, editingContext);
    if (Ref<BXObject> delegate = delegateFor(MWDatabaseContextDelegateDidFetchObjects))
        delegate->performSelector(BXSelectorFromString("databaseContext:didFetchObjects:fetchSpecification:editingContext:"),
                                  {this, objects, fetchSpecification, editingContext});
    return objects;
}

// Runs one select and collects its objects. It asks neither the fetch delegate nor a result cache,
// which is why snapshotFetchingRow and _fireFault call it directly.
Ref<BXArray> MWDatabaseContext::fetchThroughChannel(MWFetchSpecification* fetchSpecification,
                                                    MWEditingContext* editingContext) {
    MWDatabaseChannel* channel = _obtainOpenChannel();
    // The prompt handler below is outside code that could unregister the channel. This reference
    // keeps the channel alive until cancelFetch has run.
    Ref<MWDatabaseChannel> held(channel);
    channel->selectObjectsWithFetchSpecification(fetchSpecification, editingContext);
    // Faults are stamped with this number when they are made, and batches are formed from faults
    // with equal numbers. If it goes from 7 to 8 here, the faults created for this fetch's rows
    // carry 8 and are later fetched together, apart from those stamped 7.
    ++_currentGeneration;
    unsigned limit = fetchLimitOf(fetchSpecification);
    Ref<BXObject> handler;
    BXSelector shouldContinue =
        BXSelectorFromString("editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:");
    // The handler stays null unless there is a limit, prompting is wanted, and the editing context
    // has a message handler that answers the question. With a null handler the limit is a hard
    // stop.
    if (limit > 0 && promptsAfterFetchLimit(fetchSpecification) && editingContext)
        if (Ref<BXObject> messageHandler = editingContext->messageHandler();
            messageHandler && messageHandler->respondsToSelector(shouldContinue))
            handler = messageHandler;
    BXArray::Storage objects;
    while (Ref<BXObject> object = channel->fetchObject()) {
        objects.push_back(std::move(object));
        // With a limit of 3, the first two objects go straight round the loop. The third ends it,
        // or asks the handler if there is one; after a yes, each further object asks again with
        // the new count and the same original limit.
        if (limit == 0 || objects.size() < limit) continue;
        if (!handler) break;
        Ref<BXNumber> count = BXNumber::numberWithUnsignedInt(static_cast<unsigned>(objects.size()));
        Ref<BXNumber> originalLimit = BXNumber::numberWithUnsignedInt(limit);
        Ref<BXObject> goOn = handler->performSelector(shouldContinue, {editingContext, count, originalLimit, this});
        if (!internal::MWDelegateAnswersYes(goOn)) break;
    }
    // Stopping at the limit can leave rows unread. Ending the fetch lets availableChannel hand the
    // channel out again, since it passes over those with a fetch in progress.
    channel->cancelFetch();
    return make<BXArray>(std::move(objects));
}

// --- Result caches ----------------------------------------------------------------------------

Ref<BXArray> MWDatabaseContext::populatedResultCache(MWEntity* entity, MWEditingContext* editingContext) {
    // A cache that exists is returned as it stands, even an empty one, so an entity without rows
    // is not fetched again on each request.
    if (Ref<BXArray> cache = _database->resultCacheForEntityNamed(entity->name())) return cache;
    bool wasIgnoring = _ignoresEntityCaching;
    _ignoresEntityCaching = true;
    // Runs on an exception as well. It puts back the earlier value, not false, because this method
    // may be entered while a caller has already raised the flag.
    BXScopeExit restore([this, wasIgnoring]() noexcept { _ignoresEntityCaching = wasIgnoring; });
    Ref<BXArray> objects =
        objectsWithFetchSpecification(MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), nullptr, nullptr),
                                      editingContext);
    // The cache holds global IDs, not objects, since objects belong to one editing context.
    // objectsFromResultCache turns the IDs into objects of whichever context is asking.
    BXArray::Storage globalIDs;
    // Walking backwards stores the IDs in reverse: a fetch of A, B, C gives a cache of C, B, A.
    // objectsFromResultCache walks backwards too and so restores A, B, C; change both loops or
    // neither. Objects without a global ID are left out.
    for (size_t i = objects->count(); i-- > 0;)
        if (MWGlobalID* globalID = editingContext->globalIDForObject(objects->objectAtIndex(i)))
            globalIDs.emplace_back(globalID);
    auto cache = make<BXArray>(std::move(globalIDs));
    _database->setResultCache(cache, entity->name());
    return cache;
}

Ref<BXArray> MWDatabaseContext::objectsFromResultCache(MWEntity* entity, MWFetchSpecification* fetchSpecification,
                                                       MWEditingContext* editingContext) {
    Ref<BXArray> cache = populatedResultCache(entity, editingContext);
    bool wasIgnoring = _ignoresEntityCaching;
    // Raised only after the cache is filled. Filtering and sorting read the objects and may fire
    // faults, and while the flag is up those fetches do not start filling or consulting result
    // caches.
    _ignoresEntityCaching = true;
    BXScopeExit restore([this, wasIgnoring]() noexcept { _ignoresEntityCaching = wasIgnoring; });
    BXArray::Storage objects;
    for (size_t i = cache->count(); i-- > 0;)
        objects.push_back(editingContext->faultForGlobalID(static_cast<MWGlobalID*>(cache->objectAtIndex(i)), editingContext));
    Ref<BXArray> answer = make<BXArray>(std::move(objects));
    // The qualifier goes first, so only the objects that pass it are sorted. Without sort
    // orderings the objects keep the order in which the cache was fetched.
    if (MWQualifier* qualifier = fetchSpecification->qualifier()) answer = filteredArrayUsingQualifier(answer, qualifier);
    if (BXArray* orderings = fetchSpecification->sortOrderings()) answer = sortedArrayUsingKeyOrderArray(answer, orderings);
    return answer;
}

// --- Objects from snapshots -------------------------------------------------------------------

Ref<BXDictionary> MWDatabaseContext::snapshotFetchingRow(MWGlobalID* globalID, MWEntity* entity,
                                                         MWEditingContext* editingContext) {
    // A snapshot under an ID that is not final does not settle the matter yet: for an entity that
    // caches its objects the cache is filled first, and the snapshot is looked up again
    // afterwards.
    if (Ref<BXDictionary> snapshot = snapshotForGlobalID(globalID); snapshot && globalID->isFinal()) return snapshot;
    // Filling the cache fetches the row too; a row it did not reach (say one known only by an
    // identifier that named the root of its tree) is fetched on its own.
    if (entity->cachesObjects() && !_ignoresEntityCaching) populatedResultCache(entity, editingContext);
    if (Ref<BXDictionary> snapshot = snapshotForGlobalID(globalID)) return snapshot;
    // If no qualifier can be built from the ID, nothing is fetched and the result is null.
    // initializeObject raises on that null, while objectsForSourceGlobalID answers with an empty
    // array.
    Ref<MWQualifier> qualifier = entity->qualifierForPrimaryKey(entity->primaryKeyForGlobalID(globalID));
    if (qualifier)
        fetchThroughChannel(MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, nullptr),
                            editingContext);
    // The fetched objects are ignored; the row reaches the caller only through the snapshot that
    // the fetch recorded under this ID.
    return snapshotForGlobalID(globalID);
}

// Copies the snapshot's attributes into the object and puts faults in place of its relationships,
// so loading one object does not pull in its neighbours.
void MWDatabaseContext::initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    auto keyGlobalID = BXCast<MWKeyGlobalID>(globalID);
    if (!keyGlobalID) return;  // an inserted object: nothing is stored yet
    // An ID that is not final does not settle the entity, so it is taken from the object itself.
    MWEntity* entity = globalID->isFinal() ? entityForGlobalID(globalID) : _database->entityForObject(object);
    if (!entity)
        BXException::raise(BXInternalInconsistencyException, "%s: No object for gid %@ in %@",
                           "initializeObject:withGlobalID:editingContext:", globalID, editingContext);
    // When the ID is the current one, its snapshot is already in hand and the lookup is skipped.
    // Any other ID may cost a fetch in snapshotFetchingRow.
    Ref<BXDictionary> snapshot(globalID == _currentGlobalID ? _currentSnapshot : nullptr);
    if (!snapshot) snapshot = snapshotFetchingRow(globalID, entity, editingContext);
    if (!snapshot)
        BXException::raise(BXInternalInconsistencyException,
                           "%s: Failed to fetch the object with gid %@.  This likely indicates a referential integrity "
                           "problem with your database -- a row referenced by a foreign key is missing from the database.",
                           "initializeObject:withGlobalID:editingContext:", globalID);
    // Storing fetched values is not an edit. Without the guard, observers could take the object
    // for changed just because it was loaded.
    MWObserverSuppressionGuard suppressed;
    BXArray* attributeNames = entity->classPropertyAttributeNames();
    for (size_t i = attributeNames ? attributeNames->count() : 0; i-- > 0;) {
        auto name = static_cast<BXString*>(attributeNames->objectAtIndex(i));
        BXObject* value = snapshot->objectForKey(name);
        // The snapshot marks a database NULL with the MWNull object, while the object itself is
        // given a plain null pointer.
        takeStoredValue(object, value == MWNull::null() ? nullptr : value, name);
    }
    for (BXObject* item : BXEach<>(entity->_relationshipsToFaultForRow(snapshot))) {
        auto relationship = static_cast<MWRelationship*>(item);
        if (relationship->isToMany()) {
            // No destination row is read here. The array fault looks up its contents through
            // objectsForSourceGlobalID when it is first used.
            takeStoredValue(object, arrayFaultWithSourceGlobalID(globalID, relationship->name(), editingContext),
                            relationship->name());
            continue;
        }
        Ref<BXDictionary> foreignKey = relationship->_foreignKeyForSourceRow(snapshot);
        bool hasValue = false;
        // One part that is not null is enough. A key of 10 and NULL still gets a fault; a key with
        // nothing but NULLs names no destination, and the property is left as it was.
        for (const BXDictionary::Entry& entry : *foreignKey) hasValue = hasValue || entry.value.get() != MWNull::null();
        if (!hasValue) continue;
        Ref<MWGlobalID> destination = relationship->destinationEntity()->globalIDForRow(foreignKey);
        // Going through the editing context keeps one object per global ID, so two rows with the
        // same foreign key end up pointing at the same object.
        takeStoredValue(object, editingContext->faultForGlobalID(destination, editingContext), relationship->name());
    }
}

Ref<BXObject> MWDatabaseContext::faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) {
    requireKeyGlobalID(globalID, "faultForGlobalID:editingContext:");
    // An object the context already holds is returned as it is, loaded or not. Making a second one
    // would give one row two objects in the same context.
    if (BXObject* held = editingContext->objectForGlobalID(globalID)) return Ref<BXObject>(held);
    MWEntity* entity = entityForGlobalID(globalID);
    if (!entity)
        BXException::raise(BXInvalidArgumentException, "%s: no entity of the database is named by %@",
                           "faultForGlobalID:editingContext:", globalID);
    // A final ID settles the class, so the class description makes the instance. For any other the
    // concrete class is still open, and the entity's biggest object is allocated in its place.
    Ref<BXObject> object = globalID->isFinal()
                               ? entity->classDescriptionForInstances()->createInstanceWithEditingContext(editingContext, globalID)
                               : entity->allocBiggestObjectWithZone();
    // The object becomes a fault before it is recorded, so the editing context does not register
    // an empty object that looks loaded.
    turnIntoFault(object, globalID, editingContext);
    editingContext->recordObject(object, globalID);
    return object;
}

// The cast below is unchecked: callers must have made sure of an MWKeyGlobalID, as
// faultForGlobalID and refaultObject do through requireKeyGlobalID.
void MWDatabaseContext::turnIntoFault(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    Ref<MWAccessFaultHandler> handler = make<MWAccessFaultHandler>();
    handler->initWithGlobalID(globalID, this, editingContext);
    // The list is chosen by the entity name in the ID, so _fireFault can build the qualifiers for
    // all its neighbours from a single entity.
    handler->linkAfter(batchListHead(_toOneFaultLists, static_cast<MWKeyGlobalID*>(globalID)->entityName()),
                       _currentGeneration);
    MWFault::makeObjectIntoFault(object, handler);
}

// Loads a fault by the cheapest means that works: a snapshot already held, then the entity's
// result cache, then a fetch that takes neighbouring faults along. It returns with the object
// loaded or raises.
void MWDatabaseContext::_fireFault(BXObject* object, MWAccessFaultHandler* handler, MWEditingContext* editingContext) {
    // Clearing the fault may release the handler, and the ID with it, so the ID is held
    // separately.
    Ref<MWGlobalID> globalID(handler->globalID());
    auto initialise = [&] {
        {
            // The guard ends with this block, before the awake message, so changes an object makes
            // to itself while waking are observed. The fault is cleared first because storing
            // values into an object that is still a fault would fire it again.
            MWObserverSuppressionGuard suppressed;
            MWFault::clearFault(object);
            editingContext->initializeObject(object, globalID, editingContext);
        }
        static const BXSelector awake = BXSelectorFromString("awakeFromFetchInEditingContext:");
        if (object->respondsToSelector(awake)) object->performSelector(awake, {editingContext});
    };
    if (globalID->isFinal() && snapshotForGlobalID(globalID)) {
        initialise();
        return;
    }
    MWEntity* entity = entityForGlobalID(globalID);
    // Filling the cache of an entity that caches its objects fills the fault by uniquing; a fault
    // the fill did not reach (one made for an identifier that named the root of its tree, say) is
    // fetched as any other.
    if (entity->cachesObjects() && !_ignoresEntityCaching) populatedResultCache(entity, editingContext);
    // Either sign means the row is already here: the fill turned the fault into a real object, or
    // it left a snapshot to load from. The delegate is then not asked and no fetch is made.
    bool loaded = !MWFault::isFault(object) || (globalID->isFinal() && snapshotForGlobalID(globalID));
    Ref<BXObject> delegate = loaded ? nullptr : delegateFor(MWDatabaseContextDelegateShouldFetchObjectFault);
    if (!loaded && (!delegate || internal::MWDelegateAnswersYes(delegate->performSelector(
                                     BXSelectorFromString("databaseContext:shouldFetchObjectFault:"), {this, object})))) {
        // The firing fault, then newer and older unfired faults of its fetch and editing context.
        unsigned batch = std::max(entity->maxNumberOfInstancesToBatchFetch(), 1u);
        BXArray::Storage qualifiers;
        // Adds a row to the fetch unless its snapshot is already held. A fault skipped for that
        // reason still uses up a place in the batch: with a batch of 5 and two neighbours already
        // known, three rows are requested.
        auto take = [&](MWAccessFaultHandler* candidate) {
            MWGlobalID* id = candidate->globalID();
            if (!id->isFinal() || !snapshotForGlobalID(id))
                if (Ref<MWQualifier> qualifier = entity->qualifierForPrimaryKey(entity->primaryKeyForGlobalID(id)))
                    qualifiers.emplace_back(std::move(qualifier));
        };
        take(handler);
        unsigned taken = 1;
        // Each walk stops at the first neighbour that fails this test and does not search beyond
        // it.
        auto sameFetch = [&](MWFaultHandler* other) {
            auto candidate = BXCast<MWAccessFaultHandler>(other);
            return candidate && candidate->generation() == handler->generation() &&
                   candidate->editingContext().get() == editingContext;
        };
        // Newer faults have first call on the batch and older ones get the rest. With a batch of 5
        // and two newer matches, taken reaches 3, which leaves room for two older ones. A batch
        // size of 0 was raised to 1, so the firing fault itself is still fetched.
        for (MWFaultHandler* newer = handler->previous(); newer && taken < batch && sameFetch(newer); newer = newer->previous(), ++taken)
            take(static_cast<MWAccessFaultHandler*>(newer));
        for (MWFaultHandler* older = handler->next(); older && taken < batch && sameFetch(older); older = older->next(), ++taken)
            take(static_cast<MWAccessFaultHandler*>(older));
        // Straight to the database: a cache would answer faults, this one among them.
        if (Ref<MWQualifier> qualifier = eitherOf(std::move(qualifiers)))
            fetchThroughChannel(MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, nullptr),
                                editingContext);
    }
    // Reading the rows loads faults with the same IDs in this context, normally including this
    // one, so there may be nothing left to do.
    if (!MWFault::isFault(object)) return;
    if (globalID->isFinal() && snapshotForGlobalID(globalID)) {
        initialise();  // a row fetched before, whose snapshot this fetch found in effect
        return;
    }
    // Also reached when the delegate declined the fetch and left the object a fault with no
    // snapshot.
    BXException::raise(BXInternalInconsistencyException,
                       "%s: Failed to fetch the object with gid %@.  This likely indicates a referential integrity "
                       "problem with your database -- a row referenced by a foreign key is missing from the database.",
                       "_fireFault:", globalID);
}

Ref<BXArray> MWDatabaseContext::arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                             MWEditingContext* editingContext) {
    MWEntity* entity = entityForGlobalID(requireKeyGlobalID(globalID, "arrayFaultWithSourceGlobalID:relationshipName:editingContext:"));
    MWRelationship* relationship = entity ? entity->relationshipNamed(relationshipName) : nullptr;
    auto array = make<MWCheapCopyMutableArray>();
    Ref<MWAccessArrayFaultHandler> handler = make<MWAccessArrayFaultHandler>();
    handler->initWithSourceGlobalID(globalID, relationshipName, this, editingContext);
    // The list goes by the destination's name, so it can mix relationships and source entities;
    // objectsForSourceGlobalID has to compare both. If the relationship is unknown the fault is
    // still made but joins no list, and the error comes when it fires.
    if (MWEntity* destination = relationship ? relationship->destinationEntity() : nullptr)
        handler->linkAfter(batchListHead(_toManyFaultLists, destination->name()), _currentGeneration);
    MWFault::makeObjectIntoFault(array, handler);
    return array;
}

namespace {

// The unfired array fault of the source's relationship in the editing context, with its handler.
std::pair<Ref<BXMutableArray>, MWAccessArrayFaultHandler*> arrayFaultOf(MWEditingContext* editingContext,
                                                                       MWGlobalID* source, BXString* relationshipName) {
    BXObject* object = editingContext ? editingContext->objectForGlobalID(source) : nullptr;
    // Reading a property of a source that is itself a fault would fire it and fetch its row, so
    // such a source yields an empty pair.
    if (!object || MWFault::isFault(object)) return {};
    Ref<BXObject> value = storedValueForKey(object, relationshipName);
    auto handler = BXCast<MWAccessArrayFaultHandler>(MWFault::handlerForFault(value));
    if (!handler) return {};
    return {Ref<BXMutableArray>(BXCast<BXMutableArray>(value.get())), handler};
}

}  // namespace

Ref<BXArray> MWDatabaseContext::objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                         MWEditingContext* editingContext) {
    MWEntity* entity = entityForGlobalID(requireKeyGlobalID(globalID, "objectsForSourceGlobalID:relationshipName:editingContext:"));
    MWRelationship* relationship = entity ? entity->relationshipNamed(relationshipName) : nullptr;
    if (!relationship)
        BXException::raise(BXInvalidArgumentException, "%s: entity %@ has no relationship \"%@\"",
                           "objectsForSourceGlobalID:relationshipName:editingContext:", entity ? entity->name() : nullptr,
                           relationshipName);
    // The source's row supplies the key values for the destination query. If that row cannot be
    // found the relationship counts as empty, where initializeObject would raise.
    Ref<BXDictionary> snapshot = snapshotFetchingRow(globalID, entity, editingContext);
    if (!snapshot) return make<BXArray>();
    // A flattened relationship is fetched for this source alone. The grouping in
    // destinationsOfSources reads the source from a foreign key in the destination row, which a
    // path over several relationships does not offer.
    if (relationship->isFlattened()) {
        // The source's key carried back along the path.
        Ref<MWQualifier> qualifier =
            qualifierMigratedFromEntity(entity->qualifierForPrimaryKey(snapshot), entity, relationshipName);
        return objectsWithFetchSpecification(
            MWFetchSpecification::fetchSpecificationWithEntityName(relationship->destinationEntity()->name(), qualifier, nullptr),
            editingContext);
    }
    // The firing fault and the other unfired faults of its fetch, up to the batch size, newest
    // first; the firing one has left the list already.
    std::vector<std::pair<Ref<BXMutableArray>, Ref<MWGlobalID>>> others;
    auto sources = make<BXMutableArray>();
    sources->addObject(globalID);
    unsigned batch = relationship->numberOfToManyFaultsToBatchFetch();
    // With a batch size of 0 or 1, or when the source's property no longer holds an unfired array
    // fault, this is null; head is then null too, and only the firing source is fetched.
    MWAccessArrayFaultHandler* firing = batch > 1 ? arrayFaultOf(editingContext, globalID, relationshipName).second : nullptr;
    auto head = firing ? BXCast<MWFaultHandler>(_toManyFaultLists->objectForKey(relationship->destinationEntity()->name())) : nullptr;
    for (MWFaultHandler* next = head ? head->next() : nullptr; next && sources->count() < batch; next = next->next()) {
        auto other = BXCast<MWAccessArrayFaultHandler>(next);
        // Mismatches are skipped, not taken as the end, because other relationships may lie
        // between matching faults. A source without a snapshot is passed over, since
        // destinationsOfSources builds its qualifier from that snapshot.
        if (!other || other->generation() != firing->generation() || !other->relationshipName()->isEqual(relationshipName) ||
            other->editingContext().get() != editingContext || entityForGlobalID(other->sourceGlobalID()) != entity ||
            !snapshotForGlobalID(other->sourceGlobalID()))
            continue;
        auto [array, handler] = arrayFaultOf(editingContext, other->sourceGlobalID(), relationshipName);
        // The source's property must still hold the array that belongs to this very handler; if it
        // has been replaced, filling it would overwrite something else.
        if (handler != other) continue;
        // Array and ID are both held here, because clearing the fault below may release the
        // handler that owned the ID.
        others.emplace_back(array, other->sourceGlobalID());
        sources->addObject(other->sourceGlobalID());
    }
    Ref<BXDictionary> destinations = destinationsOfSources(relationship, sources, editingContext);
    for (auto& [array, source] : others) {
        BXArray* found = BXCast<BXArray>(destinations->objectForKey(source));
        // The fault is cleared before the array is filled, as touching it earlier would fire it. A
        // source without destinations gets an empty array, so it does not fetch again later.
        MWFault::clearFault(array);
        array->setArray(found ? found : BXArray::array().get());
    }
    BXArray* mine = BXCast<BXArray>(destinations->objectForKey(globalID));
    return mine ? Ref<BXArray>(mine) : BXArray::array();
}

// Fetches the destinations of all the sources in one query and returns them keyed by source ID. A
// source with no matching rows may have no entry, so callers treat a missing one as an empty list.
Ref<BXDictionary> MWDatabaseContext::destinationsOfSources(MWRelationship* relationship, BXArray* sourceGlobalIDs,
                                                           MWEditingContext* editingContext) {
    BXArray::Storage qualifiers;
    for (MWGlobalID* source : BXEach<MWGlobalID>(sourceGlobalIDs))
        if (Ref<MWQualifier> qualifier = relationship->qualifierWithSourceRow(snapshotForGlobalID(source)))
            qualifiers.emplace_back(std::move(qualifier));
    auto grouped = make<BXMutableDictionary>();
    Ref<MWQualifier> qualifier = eitherOf(std::move(qualifiers));
    // No source gave a qualifier, so nothing can match; going on with null would fetch the whole
    // destination entity.
    if (!qualifier) return grouped;
    Ref<BXArray> objects = objectsWithFetchSpecification(
        MWFetchSpecification::fetchSpecificationWithEntityName(relationship->destinationEntity()->name(), qualifier, nullptr),
        editingContext);
    // With one source every fetched object belongs to it, so neither the inverse relationship nor
    // the snapshots are needed.
    if (sourceGlobalIDs->count() == 1) {
        grouped->setObject(objects, sourceGlobalIDs->objectAtIndex(0));
        return grouped;
    }
    // Each destination row's foreign key names its source.
    MWRelationship* inverse = relationship->anyInverseRelationship();
    for (BXObject* object : BXEach<>(objects)) {
        Ref<BXDictionary> snapshot = snapshotForGlobalID(editingContext->globalIDForObject(object));
        if (!snapshot) continue;
        // The ID is built anew from the row, so the grouping relies on equal IDs finding the same
        // entry. If objects a and b carry foreign key 1 and c carries 2, the result is a, b under
        // source 1 and c under source 2.
        Ref<MWGlobalID> source = inverse->destinationEntity()->globalIDForRow(inverse->_foreignKeyForSourceRow(snapshot));
        auto list = BXCast<BXMutableArray>(grouped->objectForKey(source));
        if (!list) {
            Ref<BXMutableArray> made = make<BXMutableArray>();
            grouped->setObject(made, source);
            // The list is filled after it has been stored, which works because the dictionary
            // holds this same object.
            list = made.get();
        }
        list->addObject(object);
    }
    return grouped;
}

// Turns a loaded object back into a fault, dropping the values it holds. The snapshot is left
// alone, so with a final ID and a snapshot still held, the next use reloads the object without a
// fetch.
void MWDatabaseContext::refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    requireKeyGlobalID(globalID, "refaultObject:withGlobalID:editingContext:");
    // An object that is still a fault keeps its present handler, and with it its place and
    // generation in the batch list.
    if (MWFault::isFault(object)) return;
    MWObserverSuppressionGuard suppressed;
    // Properties are cleared while the object is still real, since reaching into it after the next
    // line would fire the new fault. The guard above keeps the clearing from looking like an edit.
    clearProperties(object);
    turnIntoFault(object, globalID, editingContext);
}
