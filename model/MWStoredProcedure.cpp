// MWStoredProcedure.cpp - a stored procedure of the database, described in a model.
#include "model/MWStoredProcedure.h"

#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWModel.h"
#include "model/internal/MWModelNames.h"
#include "model/internal/MWPropertyListValues.h"

#include "control/MWClassDescription.h"
#include "control/MWObserverCenter.h"

#include <algorithm>

using internal::MWCopy;
using internal::MWCopyUnlessEmpty;

BX_DEFINE_CLASS(MWStoredProcedure, BXObject)

namespace {

// Procedure names follow the rules of entity names, except that "." is allowed too.
bool isStartingCharacter(char32_t c) { return c == '.' || internal::MWIsIdentifierStartingCharacter(c); }

}  // namespace

MWStoredProcedure::~MWStoredProcedure() {
    if (_arguments)
        for (const auto& argument : *_arguments)
            if (static_cast<MWAttribute*>(argument.get())->parent() == this)
                static_cast<MWAttribute*>(argument.get())->setParent(nullptr);
}

MWStoredProcedure* MWStoredProcedure::initWithPropertyList(BXDictionary* plist, BXObject* owner) {
    BXString* name = plist->stringForKey("name");
    internal::MWCheckSafeFileName("stored procedure", name);
    _name = MWCopy(name);
    _model = BXCast<MWModel>(owner);
    _externalName = MWCopyUnlessEmpty(plist->stringForKey("externalName"));
    _userInfo = MWCopyUnlessEmpty(plist->dictionaryForKey("userInfo"));
    if (BXArray* argumentPlists = plist->arrayForKey("arguments"); argumentPlists && !argumentPlists->isEmpty()) {
        BXArray::Storage arguments;
        for (const auto& element : *argumentPlists) {
            auto argumentPlist = BXCast<BXDictionary>(element.get());
            if (!argumentPlist) continue;
            Ref<MWAttribute> argument = make<MWAttribute>();
            argument->initWithPropertyList(argumentPlist, this);
            argument->awakeWithPropertyList(argumentPlist);
            arguments.emplace_back(argument);
        }
        if (!arguments.empty()) _arguments = make<BXArray>(std::move(arguments));
    }
    return this;
}

Ref<BXArray> MWStoredProcedure::arguments() const {
    if (!_arguments) return nullptr;
    BXArray::Storage sorted = _arguments->storage();
    std::stable_sort(sorted.begin(), sorted.end(), [](const Ref<BXObject>& a, const Ref<BXObject>& b) {
        return static_cast<MWAttribute*>(a.get())->name()->view() < static_cast<MWAttribute*>(b.get())->name()->view();
    });
    return make<BXArray>(std::move(sorted));
}

void MWStoredProcedure::encodeIntoPropertyList(BXMutableDictionary* plist) {
    plist->setObject(_name ? _name.get() : BXStr("").get(), "name");
    internal::MWSetIfPresent(plist, "externalName", _externalName);
    if (Ref<BXArray> sorted = arguments()) {
        auto argumentPlists = make<BXMutableArray>();
        for (const auto& argument : *sorted) {
            auto argumentPlist = make<BXMutableDictionary>();
            static_cast<MWAttribute*>(argument.get())->encodeIntoPropertyList(argumentPlist);
            argumentPlists->addObject(argumentPlist);
        }
        plist->setObject(argumentPlists, "arguments");
    }
    internal::MWSetIfPresent(plist, "userInfo", _userInfo);
}

Ref<BXString> MWStoredProcedure::description() const {
    auto plist = make<BXMutableDictionary>();
    const_cast<MWStoredProcedure*>(this)->encodeIntoPropertyList(plist);
    return plist->description();
}

Ref<BXException> MWStoredProcedure::validateName(BXString* name) {
    if (!name || name->isEmpty())
        return validationExceptionWithFormat("invalid name \"%@\": stored procedure names cannot be nil or empty", name);
    std::u32string characters = name->characters();
    if (!isStartingCharacter(characters.front()))
        return validationExceptionWithFormat("invalid name \"%@\": illegal initial character", name);
    for (size_t i = 1; i < characters.size(); ++i)
        if (characters[i] != '$' && !isStartingCharacter(characters[i]))
            return validationExceptionWithFormat(
                "invalid name \"%@\": stored procedure names must contain only alphanumeric characters", name);
    if (_model && !BXEqualObjects(name, _name.get()) && _model->storedProcedureNamed(name))
        return validationExceptionWithFormat("name \"%@\" is already used by a different stored procedure", name);
    return nullptr;
}

void MWStoredProcedure::setName(BXString* name) {
    if (BXEqualObjects(name, _name.get())) return;
    if (Ref<BXException> invalid = validateName(name)) invalid->raise();
    willChange(this);
    if (_model) _model->loadAllModelObjects();
    _name = MWCopy(name);
}

void MWStoredProcedure::beautifyName() {
    setName(nameForExternalName(_name, BXStr("_"), false));
    if (_arguments)
        for (size_t i = _arguments->count(); i-- > 0;) static_cast<MWAttribute*>(_arguments->objectAtIndex(i))->beautifyName();
}
