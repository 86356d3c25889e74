// MWUndoManager.cpp - records how to take changes back, in groups, and plays them back and forth.
#include "control/MWUndoManager.h"

#include "plinth/BXException.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXScopeExit.h"

#include <algorithm>

namespace {

// Drops the target's operations from a group and from the groups nested in it, and the nested
// groups that are left empty.
template <class Group>
void removeTarget(Group& group, const BXObject* target) {
    std::erase_if(group.entries, [&](auto& entry) {
        if (!entry.nested) return entry.target.refersTo(target);
        removeTarget(*entry.nested, target);
        return entry.nested->entries.empty();
    });
}

// Plays a group back: the last registration first, a nested group as a whole in its place.
template <class Group>
void run(const Group& group) {
    for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry) {
        if (entry->nested) run(*entry->nested);
        else if (Ref<BXObject> target = entry->target.load()) entry->action(target);
    }
}

}  // namespace

BX_DEFINE_CLASS(MWUndoManager, BXObject)

MWUndoManager::MWUndoManager() = default;
MWUndoManager::~MWUndoManager() = default;

void MWUndoManager::registerUndoWithTarget(BXObject* target, std::function<void(BXObject*)> action) {
    if (!target) BXException::raise(BXInvalidArgumentException, "no target given for an undo operation");
    if (!action) BXException::raise(BXInvalidArgumentException, "no undo operation given for a target of class \"%s\"",
                                    target->className());
    add(Entry{target, std::move(action), nullptr});
}

void MWUndoManager::registerUndoWithTarget(BXObject* target, BXSelector selector, BXObject* argument) {
    if (!target) BXException::raise(BXInvalidArgumentException, "no target given for undo operation \"%s\"", selector);
    if (!target->respondsToSelector(selector))
        BXException::raise(BXInvalidArgumentException, "undo target of class \"%s\" does not answer \"%s\"",
                           target->className(), selector);
    add(Entry{target, [selector, kept = Ref<BXObject>(argument)](BXObject* t) { (void)t->performSelector(selector, {kept.get()}); },
              nullptr});
}

void MWUndoManager::add(Entry entry) {
    if (!isUndoRegistrationEnabled()) return;
    if (_openGroups.empty()) {
        if (!_groupsByEvent)
            BXException::raise(BXInternalInconsistencyException, "an undo operation was registered with no undo group open");
        openGroup(true);
        _eventGroupOpen = true;
    }
    if (_state == State::Normal) _redoStack.clear();
    _openGroups.back()->entries.push_back(std::move(entry));
}

void MWUndoManager::removeAllActions() {
    _undoStack.clear();
    _redoStack.clear();
    _openGroups.clear();
    _eventGroupOpen = false;
    _disabledCount = 0;
}

void MWUndoManager::removeAllActionsWithTarget(BXObject* target) {
    if (!target) return;
    for (auto& group : _openGroups) removeTarget(*group, target);
    for (Stack* stack : {&_undoStack, &_redoStack}) {
        for (auto& group : *stack) removeTarget(*group, target);
        std::erase_if(*stack, [](const std::unique_ptr<Group>& group) { return group->entries.empty(); });
    }
}

void MWUndoManager::beginUndoGrouping() { openGroup(true); }

void MWUndoManager::endUndoGrouping() {
    if (_openGroups.empty()) BXException::raise(BXInternalInconsistencyException, "no undo group is open to end");
    closeGroup(true);
}

void MWUndoManager::endEvent() {
    if (_eventGroupOpen && _openGroups.size() == 1) closeGroup(true);
}

void MWUndoManager::openGroup(bool posting) {
    if (posting) post(MWUndoManagerCheckpointNotification);
    _openGroups.push_back(std::make_unique<Group>());
    if (posting) post(MWUndoManagerDidOpenUndoGroupNotification);
}

// A closed group joins the group it was opened in, or the stack it belongs to: the redo stack
// while undoing, else the undo stack. Empty groups are dropped.
void MWUndoManager::closeGroup(bool posting) {
    if (posting) {
        post(MWUndoManagerCheckpointNotification);
        post(MWUndoManagerWillCloseUndoGroupNotification);
    }
    std::unique_ptr<Group> group = std::move(_openGroups.back());
    _openGroups.pop_back();
    if (_openGroups.empty()) _eventGroupOpen = false;
    if (group->entries.empty()) return;
    if (!_openGroups.empty()) {
        _openGroups.back()->entries.push_back(Entry{nullptr, nullptr, std::move(group)});
        return;
    }
    Stack& stack = _state == State::Undoing ? _redoStack : _undoStack;
    stack.push_back(std::move(group));
    trim(stack);
}

void MWUndoManager::setLevelsOfUndo(unsigned levels) {
    _levelsOfUndo = levels;
    trim(_undoStack);
    trim(_redoStack);
}

void MWUndoManager::trim(Stack& stack) const {
    while (_levelsOfUndo && stack.size() > _levelsOfUndo) stack.pop_front();
}

void MWUndoManager::reenableUndoRegistration() {
    if (_disabledCount == 0)
        BXException::raise(BXInternalInconsistencyException, "undo registration is enabled already");
    --_disabledCount;
}

bool MWUndoManager::canUndo() const {
    if (!_undoStack.empty()) return true;
    return _eventGroupOpen && _openGroups.size() == 1 && !_openGroups.front()->entries.empty();
}

bool MWUndoManager::canRedo() const { return !_redoStack.empty(); }

void MWUndoManager::undo() {
    if (_eventGroupOpen && _openGroups.size() == 1) closeGroup(true);
    undoNestedGroup();
}

void MWUndoManager::undoNestedGroup() {
    play(_undoStack, State::Undoing, MWUndoManagerWillUndoChangeNotification, MWUndoManagerDidUndoChangeNotification);
}

void MWUndoManager::redo() {
    if (_eventGroupOpen && _openGroups.size() == 1) closeGroup(true);
    play(_redoStack, State::Redoing, MWUndoManagerWillRedoChangeNotification, MWUndoManagerDidRedoChangeNotification);
}

// Plays the top group of `from` inside a group of its own, which collects what the played
// operations register and lands on the other stack when it closes, also when one raises.
void MWUndoManager::play(Stack& from, State state, const BXConstant& will, const BXConstant& did) {
    if (_state != State::Normal)
        BXException::raise(BXInternalInconsistencyException, "an undo or redo was asked for while one is playing");
    if (!_openGroups.empty())
        BXException::raise(BXInternalInconsistencyException, "%u undo groups are open; close them before an undo or redo",
                           _openGroups.size());
    if (from.empty()) return;
    post(MWUndoManagerCheckpointNotification);
    post(will);
    std::unique_ptr<Group> group = std::move(from.back());
    from.pop_back();
    _state = state;
    _openGroups.push_back(std::make_unique<Group>());
    {
        // Closes the collecting group (and any an operation left open) before the notification,
        // so that observers see the stacks as they stay.
        BXScopeExit restore([this] {
            while (!_openGroups.empty()) closeGroup(false);
            _state = State::Normal;
        });
        run(*group);
    }
    post(did);
}

void MWUndoManager::post(const BXConstant& name) {
    BXNotificationCenter::defaultCenter()->postNotificationName(name, this);
}

// "forgetAll" and "forgetAllWithTarget:" are the names the Java binding sends for removing actions.
void MWUndoManager::registerOperations() {
    using U = MWUndoManager;
    BXClass* undo = U::staticClass();
    undo->addMethod("init", BXMethod(&U::init));
    for (const char* name : {"removeAllActions", "forgetAll"}) undo->addMethod(name, BXMethod(&U::removeAllActions));
    for (const char* name : {"removeAllActionsWithTarget:", "forgetAllWithTarget:"})
        undo->addMethod(name, BXMethod(&U::removeAllActionsWithTarget));
    undo->addMethod("groupingLevel", BXMethod(&U::groupingLevel));
    undo->addMethod("endEvent", BXMethod(&U::endEvent));
    undo->addMethod("isUndoRegistrationEnabled", BXMethod(&U::isUndoRegistrationEnabled));
}
