// BXConstant.h - exported string constants without load-time construction.
//
// Names such as BXInvalidArgumentException or MWModelAddedNotification are string values that
// hold their own name. A BXConstant is constant-initialised (no code runs at load time) and makes
// its immortal BXString the first time it is used; it converts to `BXString*` wherever a string
// is expected.
//
//   inline constinit const BXConstant MWModelAddedNotification{"MWModelAddedNotification"};
#ifndef PLINTH_BXCONSTANT_H
#define PLINTH_BXCONSTANT_H

#include "plinth/PlinthExport.h"

#include <atomic>
#include <cstddef>
#include <string_view>

class BXString;

class PLINTH_EXPORT BXConstant {
public:
    template <size_t N>
    consteval BXConstant(const char (&text)[N]) : _text(text), _length(N - 1) {}
    BXConstant(const BXConstant&) = delete;
    BXConstant& operator=(const BXConstant&) = delete;

    std::string_view view() const { return {_text, _length}; }
    const char* cString() const { return _text; }
    BXString* get() const;
    operator BXString*() const { return get(); }
    BXString* operator->() const { return get(); }

private:
    const char* _text;
    size_t _length;
    mutable std::atomic<BXString*> _string{nullptr};
};

#endif
