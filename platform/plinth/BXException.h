// BXException.h - exceptions with a name, a reason and a user-info dictionary.
//
// BXException is both an object (validation operations answer one instead of raising, user info
// can hold one) and the one C++ exception type of the system: `raise()` throws a copy of it, and
// callers catch `const BXException&`. Exception names are string constants holding their own name.
//
// Objects are counted only on the heap. A thrown exception lives in the run time's exception
// storage, so its address must never reach a Ref: the unary `&` of BXException is deleted, and
// `Ref<BXException> kept = &e;` in a handler does not compile. Counted exceptions come from
// `exceptionWithName`, `copyException` (what a handler keeps past the catch) and `make`.
//
//   try {
//       BXException::raise(BXInvalidArgumentException, "unknown entity \"%@\"", name);
//   } catch (const BXException& e) {
//       if (e.hasName(BXInvalidArgumentException)) ...
//   }
#ifndef PLINTH_BXEXCEPTION_H
#define PLINTH_BXEXCEPTION_H

#include "plinth/BXConstant.h"
#include "plinth/BXFormat.h"
#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <exception>
#include <string>

class BXDictionary;

PLINTH_EXPORT inline constinit const BXConstant BXInvalidArgumentException{"BXInvalidArgumentException"};
PLINTH_EXPORT inline constinit const BXConstant BXInternalInconsistencyException{"BXInternalInconsistencyException"};
PLINTH_EXPORT inline constinit const BXConstant BXParseErrorException{"BXParseErrorException"};
PLINTH_EXPORT inline constinit const BXConstant BXGenericException{"BXGenericException"};
PLINTH_EXPORT inline constinit const BXConstant BXRangeException{"BXRangeException"};
PLINTH_EXPORT inline constinit const BXConstant BXMallocException{"BXMallocException"};
PLINTH_EXPORT inline constinit const BXConstant BXFileHandleOperationException{"BXFileHandleOperationException"};

class PLINTH_EXPORT BXException : public BXObject, public std::exception {
    BX_CLASS(BXException, BXObject)

    BXException();
    BXException(BXString* name, BXString* reason, BXDictionary* userInfo = nullptr);
    BXException(const BXException& other);
    BXException& operator=(const BXException& other);
    ~BXException() override;

    [[nodiscard]] static Ref<BXException> exceptionWithName(BXString* name, BXString* reason, BXDictionary* userInfo = nullptr);
    BXException* initWithName(BXString* name, BXString* reason, BXDictionary* userInfo);

    // Formats the reason and throws.
    template <class... Args>
    [[noreturn]] static void raise(BXString* name, BXFormatString<Args...> format, Args&&... args) {
        raiseWithReason(name, BXFormat(format, std::forward<Args>(args)...));
    }
    [[noreturn]] static void raiseWithReason(BXString* name, const std::string& reason, BXDictionary* userInfo = nullptr);

    // Throws a copy of this exception.
    [[noreturn]] void raise() const;

    BXString* name() const { return _name.get(); }
    BXString* reason() const { return _reason.get(); }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    bool hasName(const BXString* name) const;

    // A fresh object with the same name, reason and user info, for keeping after a catch.
    [[nodiscard]] Ref<BXException> copyException() const;
    // The same exception with user info merged from `extra` (later keys win).
    [[nodiscard]] Ref<BXException> exceptionByAddingUserInfo(BXDictionary* extra) const;

    // No pointer to an exception that may live outside the heap (a thrown one, one on the stack).
    BXException* operator&() = delete;
    const BXException* operator&() const = delete;

    const char* what() const noexcept override;
    Ref<BXString> description() const override;

private:
    Ref<BXString> _name;
    Ref<BXString> _reason;
    Ref<BXDictionary> _userInfo;
};

#endif
