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

// Holds a stored procedure's names, arguments and user information, converts them to and from a
// property list, and guards edits. Reading and renaming both pass through setName, which lets
// validateName refuse a name before anything changes. Setters call willChange before they assign,
// so observers are told while the old value is still in place. Arguments point back to the
// procedure as their parent, and releaseArguments clears that link when they are replaced or the
// procedure goes away. The stored argument order is left alone; arguments sorts a copy, which is
// also what gets written out.
BX_DEFINE_CLASS(MWStoredProcedure, BXObject)

namespace {

// Procedure names start like entity names, and may also start with or contain ".".
bool isStartingCharacter(char32_t c) { return c == '.' || internal::MWIsIdentifierStartingCharacter(c); }

MWAttribute* argumentAt(const BXArray* arguments, size_t index) {
    return static_cast<MWAttribute*>(arguments->objectAtIndex(index));
}

}  // namespace

// Arguments are reference counted and may outlive the procedure, so their parent pointers must be
// cleared here or they would dangle.
MWStoredProcedure::~MWStoredProcedure() { releaseArguments(nullptr); }

void MWStoredProcedure::releaseArguments(const BXArray* kept) {
    if (!_arguments) return;
    for (const auto& element : *_arguments) {
        auto argument = BXCast<MWAttribute>(element.get());
        // An argument that already has another parent is left alone. The kept array is searched by
        // identity, so an equal but distinct attribute does not save an old argument from being
        // released.
        if (argument && argument->parent() == this && !(kept && kept->containsObjectIdenticalTo(argument)))
            argument->setParent(nullptr);
    }
}

// --- Property lists ----------------------------------------------------------------------------

MWStoredProcedure* MWStoredProcedure::initWithName(BXString* name) {
    setName(name);
    return this;
}

MWStoredProcedure* MWStoredProcedure::initWithPropertyList(BXDictionary* plist, BXObject* owner) {
    // Validated while the procedure has no model yet, so only the character rules apply.
    initWithName(plist->stringForKey("name"));
    _model = BXCast<MWModel>(owner);
    if (BXString* externalName = plist->stringForKey("externalName")) setExternalName(externalName);
    if (BXDictionary* userInfo = plist->dictionaryForKey("userInfo")) setUserInfo(userInfo);
    if (BXArray* argumentPlists = plist->arrayForKey("arguments"); argumentPlists && !argumentPlists->isEmpty()) {
        BXArray::Storage arguments;
        for (const auto& element : *argumentPlists) {
            auto argumentPlist = BXCast<BXDictionary>(element.get());
            // Entries that are not dictionaries are skipped, so the procedure can end up with
            // fewer arguments than the list has entries.
            if (!argumentPlist) continue;
            Ref<MWAttribute> argument = make<MWAttribute>();
            argument->initWithPropertyList(argumentPlist, this);
            argument->awakeWithPropertyList(argumentPlist);
            arguments.emplace_back(argument);
        }
        // If every entry was skipped, _arguments stays none, which keeps the rule that an empty
        // list is never stored.
        if (!arguments.empty()) _arguments = make<BXArray>(std::move(arguments));
    }
    return this;
}

void MWStoredProcedure::encodeIntoPropertyList(BXMutableDictionary* plist) {
    // The name is written even when it is not set, as an empty string. The temporary string lives
    // until the end of this statement, so the pointer is valid during the call.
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
    // The cast is needed because encodeIntoPropertyList is not const, although it assigns none of
    // the procedure's members.
    const_cast<MWStoredProcedure*>(this)->encodeIntoPropertyList(plist);
    return plist->description();
}

// --- Queries -----------------------------------------------------------------------------------

Ref<BXArray> MWStoredProcedure::arguments() const {
    if (!_arguments) return nullptr;
    BXArray::Storage sorted = _arguments->storage();
    // Arguments without a name (made in an editor and not named yet) come first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Ref<BXObject>& a, const Ref<BXObject>& b) {
        BXString* first = static_cast<MWAttribute*>(a.get())->name();
        BXString* second = static_cast<MWAttribute*>(b.get())->name();
        // Two unnamed arguments must compare as equivalent, because the sort requires a strict
        // weak ordering. Stored as (b, unnamed, a), the result is (unnamed, a, b).
        if (!first || !second) return !first && second;
        return first->compare(second) == BXOrderedAscending;
    });
    return make<BXArray>(std::move(sorted));
}

// --- Editing -----------------------------------------------------------------------------------

Ref<BXException> MWStoredProcedure::validateName(BXString* name) {
    if (!name || name->isEmpty())
        return validationExceptionWithFormat("invalid name \"%@\": stored procedure names cannot be nil or empty", name);
    std::u32string characters = name->characters();
    // The check for an empty name above must come first, since front needs at least one character.
    if (!isStartingCharacter(characters.front()))
        return validationExceptionWithFormat("invalid name \"%@\": illegal initial character", name);
    // Starts at 1 because the first character has been checked by the stricter rule. So "get$rows"
    // passes, while "$rows" is refused above.
    for (size_t i = 1; i < characters.size(); ++i)
        if (characters[i] != '$' && !isStartingCharacter(characters[i]))
            return validationExceptionWithFormat(
                "invalid name \"%@\": stored procedure names must contain only alphanumeric characters", name);
    // The name is also the name of the procedure's file in the model directory.
    if (!internal::MWIsSafeFileName(name))
        return validationExceptionWithFormat("invalid name \"%@\": stored procedure names cannot be \".\" or \"..\"", name);
    // The current name is exempt, because the model would find this very procedure under it.
    // Without a model there is nothing to compare with.
    if (_model && !BXEqualObjects(name, _name.get()) && _model->storedProcedureNamed(name))
        return validationExceptionWithFormat("name \"%@\" is already used by a different stored procedure", name);
    return nullptr;
}

void MWStoredProcedure::setName(BXString* name) {
    if (_name && name && _name->isEqualToString(name)) return;
    // Validation comes before willChange, so a refused name leaves the procedure unchanged and
    // announces nothing.
    if (Ref<BXException> invalid = validateName(name)) invalid->raise();
    willChange(this);
    // Whatever the model still keeps in files is read under the old name first.
    if (_model) _model->loadAllModelObjects();
    _name = MWCopy(name);
}

void MWStoredProcedure::setExternalName(BXString* name) {
    if (_externalName && name && _externalName->isEqualToString(name)) return;
    willChange(this);
    _externalName = MWCopyUnlessEmpty(name);
}

void MWStoredProcedure::setArguments(BXArray* arguments) {
    // Compares identity, not contents: a different array with the same arguments still counts as a
    // change.
    if (arguments == _arguments.get()) return;
    willChange(this);
    Ref<BXArray> kept = arguments && !arguments->isEmpty() ? Ref<BXArray>(arguments) : nullptr;
    // Must run before _arguments is replaced, since it walks the old array. Going from (a, b) to
    // (b, c), a loses its parent and b keeps it.
    releaseArguments(kept);
    _arguments = kept;
}

void MWStoredProcedure::setUserInfo(BXDictionary* userInfo) {
    // Unlike the name setters there is no comparison first, so setting equal user information also
    // announces a change.
    willChange(this);
    _userInfo = MWCopyUnlessEmpty(userInfo);
}

void MWStoredProcedure::beautifyName() {
    // The converted name is validated like any other, so a clash with another procedure raises
    // here, before any argument has been renamed.
    setName(nameForExternalName(_name, BXStr("_"), false));
    if (_arguments)
        for (size_t i = _arguments->count(); i-- > 0;) argumentAt(_arguments, i)->beautifyName();
}
