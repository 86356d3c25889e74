// MWKeyValueArchiver.cpp - archives objects by key into a property list.
#include "control/MWKeyValueArchiver.h"

#include "plinth/BXArray.h"
#include "plinth/BXData.h"
#include "plinth/BXException.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNumber.h"
#include "plinth/BXScopeExit.h"

#include <algorithm>
#include <string>

// Turns objects into nested dictionaries and arrays by recursion. The encode methods pass values
// through `archived` where they need converting and hand the result to `put`, which writes into
// the innermost open dictionary. For an object that archives itself, `archived` opens a new
// dictionary and calls the object's hook, which calls back into the same encode methods. `_open`
// and `_inProgress` are pushed and popped together, so both describe the current path from the
// root.
BX_DEFINE_CLASS(MWKeyValueArchiver, BXObject)

namespace {

void requireKey(const BXString* key, const char* operation) {
    if (!key) BXException::raise(BXInvalidArgumentException, "operation \"%s\" needs a key", operation);
}

}  // namespace

MWKeyValueArchiver::MWKeyValueArchiver() : _root(make<BXMutableDictionary>()) {}
MWKeyValueArchiver::~MWKeyValueArchiver() = default;

void MWKeyValueArchiver::put(BXObject* value, BXString* key) {
    // With no object being archived, entries land in the root; inside a hook they land in that
    // object's dictionary.
    BXMutableDictionary* entries = _open.empty() ? _root.get() : _open.back();
    entries->setObject(value, key);
}

void MWKeyValueArchiver::encodeObject(BXObject* object, BXString* key) {
    requireKey(key, "encodeObject:forKey:");
    // `archived` returns before `put` runs, so the object's own dictionary is already closed. For
    // a root with width 3, "3" goes into the inner dictionary, which is then stored under "root"
    // in `_root`.
    if (object) put(archived(object, key), key);
}

void MWKeyValueArchiver::encodeReferenceToObject(BXObject* object, BXString* key) {
    requireKey(key, "encodeReferenceToObject:forKey:");
    static const BXSelector asked = BXSelectorFromString("archiver:referenceToEncodeForObject:");
    Ref<BXObject> delegate = _delegate.load();
    if (!object || !delegate || !delegate->respondsToSelector(asked)) return;
    // The delegate's answer is archived like any other value, so one of an unsupported class
    // raises here.
    if (Ref<BXObject> reference = delegate->performSelector(asked, {this, object})) put(archived(reference, key), key);
}

void MWKeyValueArchiver::encodeBool(bool value, BXString* key) {
    requireKey(key, "encodeBool:forKey:");
    put(BXStr(value ? "YES" : "NO"), key);
}

void MWKeyValueArchiver::encodeInt(int value, BXString* key) {
    requireKey(key, "encodeInt:forKey:");
    put(BXStr(std::to_string(value)), key);
}

Ref<BXDictionary> MWKeyValueArchiver::dictionary() const { return BXDictionary::dictionaryWithDictionary(_root); }

Ref<BXObject> MWKeyValueArchiver::archived(BXObject* value, BXString* key) {
    if (BXCast<BXString>(value) || BXCast<BXData>(value)) return value->copy();
    if (BXCast<BXNumber>(value)) return Ref<BXObject>(value);
    if (auto array = BXCast<BXArray>(value)) {
        auto out = make<BXMutableArray>();
        // Elements carry the array's key, so an error deep inside names the key the caller used.
        for (const auto& element : *array) out->addObject(archived(element, key));
        return out;
    }
    if (auto dictionary = BXCast<BXDictionary>(value)) {
        if (dictionary->objectForKey("class"))
            BXException::raise(BXInvalidArgumentException,
                               "dictionary for key \"%@\" holds the key \"class\" and would read back as an object", key);
        auto out = make<BXMutableDictionary>();
        for (const auto& entry : *dictionary) out->setObject(archived(entry.value, key), entry.key);
        return out;
    }
    // A cross-cast: MWKeyValueArchiving is not derived from BXObject.
    auto archiving = dynamic_cast<const MWKeyValueArchiving*>(value);
    if (!archiving)
        BXException::raise(BXInvalidArgumentException, "value of class \"%s\" for key \"%@\" cannot be archived by key",
                           value->className(), key);
    // Compares addresses along the current path only: A holding B twice passes, while A holding B
    // holding A raises.
    if (std::find(_inProgress.begin(), _inProgress.end(), value) != _inProgress.end())
        BXException::raise(BXInvalidArgumentException,
                           "object of class \"%s\" for key \"%@\" is met again inside itself; archive a reference to it",
                           value->className(), key);
    auto entries = make<BXMutableDictionary>();
    entries->setObject(BXStr(value->className()), "class");
    _inProgress.push_back(value);
    // `_open` keeps a bare pointer; the local `entries` owns the dictionary until it is popped.
    _open.push_back(entries);
    // Also runs when the hook raises; otherwise later entries would go to a destroyed dictionary.
    BXScopeExit close([this] {
        _open.pop_back();
        _inProgress.pop_back();
    });
    archiving->encodeWithKeyValueArchiver(this);
    return entries;
}

void MWKeyValueArchiver::registerOperations() {
    using A = MWKeyValueArchiver;
    BXClass* archiver = staticClass();
    archiver->addMethod("init", BXMethod(&A::init));
}
