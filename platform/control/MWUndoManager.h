// MWUndoManager.h - records how to take changes back, in groups, and plays them back and forth.
//
// Whoever changes an object registers, at the time of the change, the operation that takes it
// back: a function of a target, or a selector with one argument sent to the target by name.
// Registrations gather in groups; `undo` takes back the last closed group, running its
// operations in the reverse order of registration, and whatever they register meanwhile becomes
// the group that `redo` plays again (and what redo registers becomes undoable once more).
//
//   undoManager->beginUndoGrouping();
//   undoManager->registerUndo(employee, [old](Employee* e) { e->setName(old); });
//   undoManager->endUndoGrouping();
//   undoManager->undo();
//
// Groups nest: a group closed inside another becomes part of it and is undone with it. A group
// closed with nothing in it is dropped. Registering with no group open raises, unless the
// manager groups by event (the default): then a registration with no group open opens one for
// the current event, and `endEvent` closes it. There is no event loop in this system, so the
// owner of the event (an application, an editing context processing its recent changes) calls
// `endEvent`; `undo` and `redo` also close the event's group first, so that the change just made
// is the one undone.
//
// A registration made outside undo and redo clears the redo stack: after a new change there is
// nothing to redo. Registration can be disabled, nested, for changes that must not be undone.
// `levelsOfUndo` bounds the number of top-level groups kept on each stack (0: no bound); the
// oldest go first.
//
// Targets are held weakly, so that an editing context registering itself is not kept alive by
// its own undo manager; an operation whose target has gone away is skipped when played. The
// arguments of selector registrations are owned until the operation is played or dropped. An
// owner that goes away removes its operations with `removeAllActionsWithTarget`.
//
// The manager posts, through the default notification center, with itself as the object:
// a checkpoint when a group opens or closes and before an undo or redo; one when it opens and
// one before it closes a group by `beginUndoGrouping`/`endUndoGrouping` (or for an event); and
// one before and one after each undo and redo.
//
// An undo manager is used by one thread at a time, like the editing context it serves.
#ifndef CONTROL_MWUNDOMANAGER_H
#define CONTROL_MWUNDOMANAGER_H

#include "control/MWControlExport.h"
#include "plinth/BXConstant.h"
#include "plinth/BXObject.h"
#include "plinth/BXWeak.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerCheckpointNotification{"MWUndoManagerCheckpointNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerDidOpenUndoGroupNotification{
    "MWUndoManagerDidOpenUndoGroupNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerWillCloseUndoGroupNotification{
    "MWUndoManagerWillCloseUndoGroupNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerWillUndoChangeNotification{
    "MWUndoManagerWillUndoChangeNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerDidUndoChangeNotification{
    "MWUndoManagerDidUndoChangeNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerWillRedoChangeNotification{
    "MWUndoManagerWillRedoChangeNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUndoManagerDidRedoChangeNotification{
    "MWUndoManagerDidRedoChangeNotification"};

class MWCONTROL_EXPORT MWUndoManager : public BXObject {
    BX_CLASS(MWUndoManager, BXObject)

    MWUndoManager();
    ~MWUndoManager() override;
    MWUndoManager* init() { return this; }

    // Registers `action`, called with the target when the change is taken back. Raises
    // BXInvalidArgumentException for a none target or action, and BXInternalInconsistencyException
    // when no group is open and the manager does not group by event. Nothing happens while
    // registration is disabled.
    void registerUndoWithTarget(BXObject* target, std::function<void(BXObject* target)> action);
    // The same with the target's own class: `action` takes a T*.
    template <class T, class F>
    void registerUndo(T* target, F action) {
        registerUndoWithTarget(target, [action = std::move(action)](BXObject* t) { action(static_cast<T*>(t)); });
    }
    // Registers sending `selector` with `argument` (which may be none) to the target by name.
    // Raises BXInvalidArgumentException when the target does not answer the selector.
    void registerUndoWithTarget(BXObject* target, BXSelector selector, BXObject* argument);

    // Both stacks and the open groups are emptied, and registration is enabled again.
    void removeAllActions();
    // Drops the target's operations from both stacks and the open groups; groups left empty go.
    void removeAllActionsWithTarget(BXObject* target);

    void beginUndoGrouping();
    // Raises BXInternalInconsistencyException when no group is open.
    void endUndoGrouping();
    // The number of groups open, the event's included.
    unsigned groupingLevel() const { return static_cast<unsigned>(_openGroups.size()); }
    bool groupsByEvent() const { return _groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { _groupsByEvent = groupsByEvent; }
    // Closes the group opened for the current event, if there is one and it is the only group
    // open. While groups opened inside it are open, their owner is not done: the event's group
    // stays open with them and closes at a later `endEvent`.
    void endEvent();

    unsigned levelsOfUndo() const { return _levelsOfUndo; }
    // Drops the oldest groups of both stacks beyond the new bound.
    void setLevelsOfUndo(unsigned levels);

    // Nests: registration is enabled again when every disable has been matched.
    void disableUndoRegistration() { ++_disabledCount; }
    // Raises BXInternalInconsistencyException when registration is not disabled.
    void reenableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return _disabledCount == 0; }

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return _state == State::Undoing; }
    bool isRedoing() const { return _state == State::Redoing; }
    // Closes the event's group when it is the only one open, then takes back the last group.
    // Raises BXInternalInconsistencyException while other groups are open. An operation that
    // raises ends the undo there: the group is gone from the undo stack, and what its operations
    // registered so far is on the redo stack.
    void undo();
    // Takes back the last closed group without closing the event's group; raises
    // BXInternalInconsistencyException while any group is open.
    void undoNestedGroup();
    // Plays the last undone group again, as `undo` does.
    void redo();

    // Registers the operations called by name (from the library's registration function).
    static void registerOperations();

private:
    struct Group;
    struct Entry {
        BXWeak<BXObject> target;
        std::function<void(BXObject*)> action;  // none for a nested group
        std::unique_ptr<Group> nested;
    };
    struct Group {
        std::vector<Entry> entries;
    };
    using Stack = std::deque<std::unique_ptr<Group>>;
    enum class State { Normal, Undoing, Redoing };

    void add(Entry entry);
    void openGroup(bool posting);
    void closeGroup(bool posting);
    void play(Stack& from, State state, const BXConstant& will, const BXConstant& did);
    void post(const BXConstant& name);
    void trim(Stack& stack) const;

    Stack _undoStack;
    Stack _redoStack;
    std::vector<std::unique_ptr<Group>> _openGroups;
    unsigned _disabledCount = 0;
    unsigned _levelsOfUndo = 0;
    State _state = State::Normal;
    bool _groupsByEvent = true;
    bool _eventGroupOpen = false;
};

#endif
