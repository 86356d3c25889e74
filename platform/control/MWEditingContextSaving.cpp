// MWEditingContextSaving.cpp - undo and redo, saving, reverting and refaulting an editing context.
#include "control/MWEditingContext.h"

#include "control/MWClassDescription.h"
#include "control/MWFault.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"
#include "control/MWObserverCenter.h"
#include "control/MWRelationshipManipulation.h"
#include "control/MWUndoManager.h"
#include "control/internal/MWObjectRegistry.h"
#include "control/internal/MWObjectSet.h"
#include "control/internal/MWObjectSnapshots.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXString.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Undo

MWUndoManager* MWEditingContext::undoManager() {
    // Made on first use, so the code below that calls undoManager() never meets a null one, even
    // after setUndoManager(nullptr).
    if (!_undoManager) _undoManager = make<MWUndoManager>();
    return _undoManager;
}

void MWEditingContext::setUndoManager(MWUndoManager* undoManager) {
    // Actions aimed at this context leave the outgoing manager, which other owners may go on
    // using; left there, they could still be played against this context after it has moved to
    // another manager. Actions with other targets stay.
    if (_undoManager) _undoManager->removeAllActionsWithTarget(this);
    _undoManager = undoManager;
}

// The operations an undo or redo plays register their own inverses, which describe everything
// they change; what the context noted meanwhile (awaking a re-inserted object, deletes to
// propagate) is part of that and is not an event of its own.
void MWEditingContext::undo() {
    // Pending changes must be processed before the undo is played: the two clears afterwards empty
    // _eventSnapshots and _recentDeletes, and would otherwise throw away what had been noted for
    // those earlier changes.
    processRecentChanges();
    undoManager()->undo();
    _eventSnapshots.clear();
    _recentDeletes.clear();
}

void MWEditingContext::redo() {
    processRecentChanges();
    undoManager()->redo();
    _eventSnapshots.clear();
    _recentDeletes.clear();
}

// Restoring is its own inverse. The current state is taken before the snapshot is applied and
// registered as the next state to restore: with salary changed from 1 to 2, undo restores 1 and
// registers 2, which redo then restores while registering 1. An object the context does not hold
// is left alone and registers nothing.
void MWEditingContext::restoreSnapshot(BXObject* object, BXDictionary* snapshot) {
    if (!globalIDForObject(object)) return;
    Ref<BXObject> kept(object);
    Ref<BXDictionary> current = internal::MWSnapshotOfObject(object);
    undoManager()->registerUndo(this, [kept, current](MWEditingContext* c) { c->restoreSnapshot(kept, current); });
    _restoring = true;
    // Lowers the flag on every way out, including an exception while the snapshot is applied.
    BXScopeExit restored([this] { _restoring = false; });
    internal::MWApplySnapshot(object, snapshot);
    // Values restored to the committed ones leave the object unchanged.
    auto committed = _committedSnapshots.find(object);
    if (committed != _committedSnapshots.end() && internal::MWSnapshotsEqual(committed->second, snapshot)) {
        // Both records go together. undoDeletion takes a committed snapshot as the sign that an
        // object has changes, so one left behind would put an unchanged object back among the
        // updated ones.
        _updated->remove(object);
        _committedSnapshots.erase(committed);
    }
}

void MWEditingContext::undoInsertion(BXObject* object, MWGlobalID* globalID) {
    if (!_inserted->contains(object)) return;
    Ref<BXObject> kept(object);
    // The action owns the object and its identifier, because forgetObject below makes the context
    // let go of them. Redo can then insert the same object under the same identifier.
    undoManager()->registerUndo(this, [kept, id = Ref<MWGlobalID>(globalID)](MWEditingContext* c) {
        c->insertObject(kept, id);
    });
    forgetObject(object);
}

void MWEditingContext::undoDeletion(BXObject* object) {
    // An object that is not marked deleted is left alone, and no inverse is registered for it.
    if (!_deleted->remove(object)) return;
    // A delete taken back must not stay queued, or it would still count as a recent delete.
    std::erase_if(_recentDeletes, [&](const Ref<BXObject>& o) { return o.get() == object; });
    // deleteObject is undone to the state before it: an object with a committed snapshot had been
    // changed earlier and returns to the updated set, while an unchanged one returns to neither
    // list.
    if (_committedSnapshots.count(object)) _updated->add(object);
    undoManager()->registerUndo(this, [kept = Ref<BXObject>(object)](MWEditingContext* c) { c->deleteObject(kept); });
}

// ---------------------------------------------------------------------------------------------
// Saving and discarding

namespace {

void ask(const BXWeak<BXObject>& weak, const char* selector, std::initializer_list<BXObject*> arguments) {
    BXSelector s = BXSelectorFromString(selector);
    // Loading the weak reference yields an owning one that keeps the target alive during the call.
    // A target that has gone, or does not answer the selector, is passed over silently.
    if (Ref<BXObject> target = weak.load(); target && target->respondsToSelector(s)) target->performSelector(s, arguments);
}

// Raises a validation failure, with every other one in its user info when there are more.
[[noreturn]] void raiseFailures(const std::vector<Ref<BXException>>& failures) {
    // The first failure gives the raised exception its name and reason. With one failure its user
    // info is passed on as it is; with three, a copy of it gains an array of all three, the first
    // included. The first exception's own dictionary is not altered.
    BXException* first = failures.front();
    Ref<BXDictionary> userInfo = first->userInfo();
    if (failures.size() > 1) {
        auto all = make<BXMutableDictionary>();
        if (userInfo)
            for (const BXDictionary::Entry& entry : *userInfo) all->setObject(entry.value, entry.key);
        all->setObject(make<BXArray>(BXArray::Storage(failures.begin(), failures.end())), MWAdditionalExceptionsKey);
        userInfo = all;
    }
    BXException::raiseWithReason(first->name(), first->reason()->utf8(), userInfo);
}

}  // namespace

// Failures are gathered across deleted, inserted and updated objects and raised together at the
// end, unless the context stops at the first error; then `note` raises at once with a list of one.
// Objects without a class description are not checked.
void MWEditingContext::validateChanges() {
    std::vector<Ref<BXException>> failures;
    auto note = [&](Ref<BXException> failure) {
        if (!failure) return;
        failures.push_back(std::move(failure));
        if (_stopsValidationAfterFirstError) raiseFailures(failures);
    };
    for (const Ref<BXObject>& object : _deleted->objects()) {
        Ref<MWClassDescription> description = classDescription(object);
        if (!description) continue;
        note(description->validateObjectForDelete(object));
        for (const Ref<BXArray>& keys : {description->toOneRelationshipKeys(), description->toManyRelationshipKeys()})
            for (BXString* key : BXEach<BXString>(keys)) {
                if (description->deleteRuleForRelationshipKey(key) != MWDeleteRuleDeny) continue;
                Ref<BXObject> value = valueForKey(object, key);
                auto array = BXCast<BXArray>(value);
                // A deny rule blocks the delete while the relationship has destinations: an array
                // with two objects fails and an empty one passes; a to-one value fails unless it
                // is null or the null object.
                if (array ? !array->isEmpty() : !MWIsNull(value))
                    note(validationExceptionWithFormat(
                        "%@ cannot be deleted: its relationship \"%@\" denies deleting an object that has destinations",
                        object, key));
            }
    }
    for (const internal::MWObjectSet* list : {_inserted.get(), _updated.get()})
        for (const Ref<BXObject>& object : list->objects())
            if (Ref<MWClassDescription> description = classDescription(object))
                note(description->validateObjectForSave(object));
    if (!failures.empty()) raiseFailures(failures);
}

// Leaves _deleted alone, because its callers treat it differently: didSave must first empty and
// forget the deleted objects, while revert and reset just clear the set.
void MWEditingContext::clearChanges() {
    _inserted->clear();
    _updated->clear();
    _recentDeletes.clear();
    _committedSnapshots.clear();
    _eventSnapshots.clear();
}

void MWEditingContext::didSave() {
    // The copy owns the deleted objects, so they outlive both the emptied set and forgetObject.
    // Their properties are cleared with observers suppressed, so that this is not announced as a
    // new change.
    std::vector<Ref<BXObject>> deleted = _deleted->objects();
    _deleted->clear();
    for (const Ref<BXObject>& object : deleted) {
        MWObserverSuppressionGuard suppressed;
        clearProperties(object);
        forgetObject(object);
    }
    clearChanges();
}

void MWEditingContext::saveChanges() {
    // Deletes are propagated and recent changes processed before hasChanges is asked, so that its
    // answer and the saved lists take them in.
    propagateDeletes();
    processRecentChanges();
    if (!hasChanges()) return;
    ask(_delegate, "editingContextWillSaveChanges:", {this});
    // Walks a copy, since an editor may add or remove editors while it is being told, which would
    // invalidate iterators into _editors.
    for (const BXWeak<BXObject>& editor : std::vector<BXWeak<BXObject>>(_editors))
        ask(editor, "editingContextWillSaveChanges:", {this});
    ++_savingDepth;
    BXScopeExit saved([this] { --_savingDepth; });
    try {
        validateChanges();
        Ref<BXArray> inserted = insertedObjects(), updated = updatedObjects(), deleted = deletedObjects();
        parent()->saveChangesInEditingContext(this);
        auto gids = [&](BXArray* objects) {
            BXArray::Storage ids;
            for (BXObject* object : BXEach<>(objects))
                if (MWGlobalID* id = globalIDForObject(object)) ids.emplace_back(id);
            return make<BXArray>(std::move(ids));
        };
        // The identifiers must be collected before didSave, which empties the change sets and
        // makes the context forget the deleted objects; afterwards those could no longer be traced
        // to their identifiers.
        Ref<BXDictionary> changes = BXDictionary::dictionaryWithPairs(
            {{MWInsertedKey, gids(inserted)}, {MWUpdatedKey, gids(updated)}, {MWDeletedKey, gids(deleted)}});
        didSave();
        // Contexts nested in this one merge what this one saved.
        BXNotificationCenter::defaultCenter()->postNotificationName(MWObjectsChangedInStoreNotification, this, changes);
    } catch (const BXException& e) {
        // An exception from validation or from the parent arrives before didSave, so the changes
        // stay recorded and the save can be tried again. The handler is told, and the caller still
        // gets the exception.
        ask(_messageHandler, "editingContext:presentErrorMessage:", {this, e.reason()});
        throw;
    }
}

void MWEditingContext::revert() {
    processRecentChanges();
    MWObserverSuppressionGuard suppressed;
    // Copies are walked here and in the next loop, because forgetting an object or writing its
    // values may alter the collection behind them.
    for (const Ref<BXObject>& object : std::vector<Ref<BXObject>>(_inserted->objects())) forgetObject(object);
    for (const auto& [object, snapshot] : Snapshots(_committedSnapshots)) internal::MWApplySnapshot(const_cast<BXObject*>(object), snapshot);
    _deleted->clear();
    clearChanges();
    // The remaining actions lead back to states just discarded. Unlike setUndoManager, this
    // empties the whole manager, including actions with other targets.
    undoManager()->removeAllActions();
}

void MWEditingContext::refault() {
    processRecentChanges();
    // Objects are collected first and turned into faults after the walk, so the registry is not
    // altered while it is being traversed. Changed objects are skipped, since refaulting would
    // lose their unsaved values, as are those that are faults already.
    std::vector<std::pair<Ref<BXObject>, Ref<MWGlobalID>>> unchanged;
    _registry->forEach([&](const internal::MWObjectRegistry::Entry& entry) {
        if (!isChanged(entry.object) && !MWFault::isFault(entry.object))
            unchanged.emplace_back(entry.object, entry.globalID);
    });
    for (const auto& [object, globalID] : unchanged) refaultObject(object, globalID, this);
}

void MWEditingContext::refetch() {
    // The order matters: refault passes over changed objects, so changes must be discarded first
    // for those objects to be loaded anew as well.
    revert();
    refault();
}

void MWEditingContext::reset() {
    // Undo actions own the objects they refer to, so they go before the context releases its own.
    // Unlike revert, no committed values are written back.
    undoManager()->removeAllActions();
    releaseObjects();
    _deleted->clear();
    clearChanges();
}

void MWEditingContext::lockObject(BXObject* object) {
    MWGlobalID* globalID = globalIDForObject(object);
    if (!globalID)
        BXException::raise(BXInvalidArgumentException, "object %@ cannot be locked: the editing context does not hold it",
                           object);
    parent()->lockObjectWithGlobalID(globalID, this);
}

void MWEditingContext::addEditor(BXObject* editor) {
    if (!editor) return;
    // Editors are held weakly, so entries of vanished ones are swept out here. An editor already
    // listed is not added twice and so is told once per save.
    std::erase_if(_editors, [](const BXWeak<BXObject>& e) { return e.isCleared(); });
    if (std::none_of(_editors.begin(), _editors.end(), [&](const BXWeak<BXObject>& e) { return e.refersTo(editor); }))
        _editors.emplace_back(editor);
}

void MWEditingContext::removeEditor(BXObject* editor) {
    std::erase_if(_editors, [&](const BXWeak<BXObject>& e) { return e.isCleared() || e.refersTo(editor); });
}

Ref<BXArray> MWEditingContext::editors() const {
    BXArray::Storage editors;
    for (const BXWeak<BXObject>& editor : _editors)
        if (Ref<BXObject> live = editor.load()) editors.push_back(std::move(live));
    return make<BXArray>(std::move(editors));
}
