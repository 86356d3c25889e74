// BXScopeExit.h - runs an action when a scope is left, by any exit, exceptions included.
//
// For state that a block sets up and must undo however it ends: a depth count, a flag that
// marks work in progress, a stack of what is open.
//
//   ++_depth;
//   BXScopeExit leave([&] { --_depth; });
//
// The action must not raise: it runs during unwinding too.
#ifndef PLINTH_BXSCOPEEXIT_H
#define PLINTH_BXSCOPEEXIT_H

#include <type_traits>
#include <utility>

template <class Action>
class [[nodiscard]] BXScopeExit {
    // A move that could raise would leave the action unrun.
    static_assert(std::is_nothrow_move_constructible_v<Action>, "the action must move without raising");

public:
    explicit BXScopeExit(Action action) noexcept : _action(std::move(action)) {}
    ~BXScopeExit() { _action(); }
    BXScopeExit(const BXScopeExit&) = delete;
    BXScopeExit& operator=(const BXScopeExit&) = delete;

private:
    Action _action;
};

#endif
