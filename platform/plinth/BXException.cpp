// BXException.cpp - exceptions with name, reason and user info.
#include "plinth/BXException.h"

#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

// Implements the exception as a value that is thrown and as a counted object that is passed
// around. The constructors and initWithName replace a null name or reason with a default, so
// hasName, what and description dereference both without a check; user info may stay null. The
// raise methods throw a BXException built in place, while copyException and
// exceptionByAddingUserInfo build theirs through make.
BX_DEFINE_CLASS(BXException, BXObject)

BXException::BXException() : BXException(BXGenericException, nullptr, nullptr) {}

BXException::BXException(BXString* name, BXString* reason, BXDictionary* userInfo)
    : _name(name ? name : BXGenericException.get()), _reason(reason ? reason : BXString::string().get()),
      _userInfo(userInfo) {}

// Only the references are copied: the copy shares the name, reason and user-info objects with
// `other`.
BXException::BXException(const BXException& other)
    : BXObject(other), std::exception(other), _name(other._name), _reason(other._reason), _userInfo(other._userInfo) {}

BXException& BXException::operator=(const BXException& other) {
    _name = other._name;
    _reason = other._reason;
    _userInfo = other._userInfo;
    return *this;
}

BXException::~BXException() = default;

Ref<BXException> BXException::exceptionWithName(BXString* name, BXString* reason, BXDictionary* userInfo) {
    return make<BXException>(name, reason, userInfo);
}

BXException* BXException::initWithName(BXString* name, BXString* reason, BXDictionary* userInfo) {
    _name = name ? name : BXGenericException.get();
    _reason = reason ? reason : BXString::string().get();
    _userInfo = userInfo;
    return this;
}

void BXException::raiseWithReason(BXString* name, const std::string& reason, BXDictionary* userInfo) {
    throw BXException(name, BXStr(reason), userInfo);
}

void BXException::raise() const { throw BXException(*this); }

bool BXException::hasName(const BXString* name) const { return _name->isEqual(name); }

Ref<BXException> BXException::copyException() const { return make<BXException>(*this); }

// The merge goes into a new dictionary because copies of this exception may share `_userInfo`.
// `extra` is added second, so its value replaces an existing one under an equal key.
Ref<BXException> BXException::exceptionByAddingUserInfo(BXDictionary* extra) const {
    auto info = make<BXMutableDictionary>();
    info->addEntriesFromDictionary(_userInfo);
    info->addEntriesFromDictionary(extra);
    return make<BXException>(_name, _reason, info);
}

const char* BXException::what() const noexcept { return _reason->UTF8String(); }

Ref<BXString> BXException::description() const {
    return BXString::stringWithFormat("%@: %@", _name, _reason);
}
