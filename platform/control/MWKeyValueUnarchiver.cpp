// MWKeyValueUnarchiver.cpp - makes objects from a property list archived by key.
#include "control/MWKeyValueUnarchiver.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNumber.h"
#include "plinth/BXScopeExit.h"

// Decoding is recursive: `decodeObjectForKey` makes an object, whose initialiser decodes its own
// entries through the same unarchiver. `_open` is the stack of objects being initialised and
// decides which dictionary a key is read from; `_made` collects the results for the two later
// passes of hooks.
BX_DEFINE_CLASS(MWKeyValueUnarchiver, BXObject)

MWKeyValueUnarchiver::MWKeyValueUnarchiver() = default;
MWKeyValueUnarchiver::~MWKeyValueUnarchiver() = default;

MWKeyValueUnarchiver* MWKeyValueUnarchiver::initWithDictionary(BXDictionary* archive) {
    _archive = archive;
    return this;
}

Ref<BXObject> MWKeyValueUnarchiver::entry(BXString* key) const {
    if (!key) BXException::raise(BXInvalidArgumentException, "an archived value was asked for without a key");
    // With nothing open the keys are those of the archive itself; otherwise those of the innermost
    // object being initialised.
    const BXDictionary* entries = _open.empty() ? _archive.get() : _open.back().entries;
    return entries ? Ref<BXObject>(entries->objectForKey(key)) : nullptr;
}

Ref<BXObject> MWKeyValueUnarchiver::decodeObjectForKey(BXString* key) {
    Ref<BXObject> value = entry(key);
    // Results are not remembered, so decoding the same key twice makes two separate objects, each
    // with its own hooks.
    return value ? unarchived(value) : nullptr;
}

Ref<BXObject> MWKeyValueUnarchiver::decodeObjectReferenceForKey(BXString* key) {
    static const BXSelector asked = BXSelectorFromString("unarchiver:objectForReference:");
    Ref<BXObject> reference = decodeObjectForKey(key);
    // The delegate is held weakly; loading it into a Ref keeps it alive during the call.
    Ref<BXObject> delegate = _delegate.load();
    if (!reference || !delegate || !delegate->respondsToSelector(asked)) return nullptr;
    return delegate->performSelector(asked, {this, reference.get()});
}

bool MWKeyValueUnarchiver::decodeBoolForKey(BXString* key) {
    Ref<BXObject> value = entry(key);
    // Text is read as well as numbers. An entry of another kind counts as absent and gives false.
    if (auto text = BXCast<BXString>(value.get())) return text->boolValue();
    if (auto number = BXCast<BXNumber>(value.get())) return number->boolValue();
    return false;
}

int MWKeyValueUnarchiver::decodeIntForKey(BXString* key) {
    Ref<BXObject> value = entry(key);
    if (auto text = BXCast<BXString>(value.get())) return text->intValue();
    if (auto number = BXCast<BXNumber>(value.get())) return number->intValue();
    return 0;
}

Ref<BXObject> MWKeyValueUnarchiver::unarchived(BXObject* value) {
    if (auto dictionary = BXCast<BXDictionary>(value)) {
        if (dictionary->objectForKey("class")) return makeObject(dictionary);
        auto out = make<BXMutableDictionary>();
        // An entry whose value comes back as none is left out.
        for (const auto& entry : *dictionary)
            if (Ref<BXObject> element = unarchived(entry.value)) out->setObject(element, entry.key);
        return out;
    }
    if (auto array = BXCast<BXArray>(value)) {
        auto out = make<BXMutableArray>();
        // Elements that come back as none are skipped, so later ones move up: three elements of
        // which one answers none give an array of two.
        for (const auto& element : *array)
            if (Ref<BXObject> made = unarchived(element)) out->addObject(made);
        return out;
    }
    return Ref<BXObject>(value);
}

// The archive chooses only among the classes registered for it: it is outside input.
Ref<BXObject> MWKeyValueUnarchiver::makeObject(BXDictionary* entries) {
    auto name = BXCast<BXString>(entries->objectForKey("class"));
    if (!name) BXException::raise(BXInvalidArgumentException, "an archived object's \"class\" is not a class name");
    BXClass* cls = BXClassFromString(name);
    // Tested before `alloc`, so no instance of an unregistered class is created.
    if (!cls || !MWClassSupportsKeyValueArchiving(cls))
        BXException::raise(BXInvalidArgumentException, "archived class \"%@\" is not registered for key-value archiving", name);
    Ref<BXObject> instance = cls->alloc();
    auto archiving = dynamic_cast<MWKeyValueArchiving*>(instance.get());
    if (!archiving)
        BXException::raise(BXInternalInconsistencyException, "class \"%@\" is registered for key-value archiving but does not adopt it",
                           name);
    // Must precede the initialiser, whose decode calls read from the top of the stack. The plain
    // pointers hold because `instance` and the caller's dictionary outlive the entry.
    _open.push_back({entries, instance.get()});
    Ref<BXObject> made;
    {
        // Closes the entry also when the initialiser raises; otherwise later reads would look in
        // this dictionary.
        BXScopeExit close([this] { _open.pop_back(); });
        made = archiving->initWithKeyValueUnarchiver(this);
    }
    // The initialiser may answer another object or none, so its answer is what gets recorded.
    // Recording afterwards puts inner objects first: if A holds B, the order is B, A.
    if (auto madeArchiving = dynamic_cast<MWKeyValueArchiving*>(made.get())) _made.push_back({made, madeArchiving});
    return made;
}

// While B inside A is read, the stack is A, B and the answer is A. With one object open there is
// no parent.
BXObject* MWKeyValueUnarchiver::parent() const { return _open.size() >= 2 ? _open[_open.size() - 2].object : nullptr; }

MWKeyValueArchiving* MWKeyValueUnarchiver::madeHere(const BXObject* object) const {
    for (const Made& m : _made)
        if (m.object.get() == object) return m.archiving;
    return nullptr;
}

void MWKeyValueUnarchiver::finishInitializationOfObjects() {
    // The size is read again on each pass, so objects made by a hook get their turn too.
    for (size_t i = 0; i < _made.size(); ++i) {
        // Copied, not referenced, because adding to `_made` can move its elements.
        Made m = _made[i];  // a hook may make more objects
        if (_finished.insert(m.object.get()).second) m.archiving->finishInitializationWithKeyValueUnarchiver(this);
    }
}

void MWKeyValueUnarchiver::awakeObjects() {
    for (size_t i = 0; i < _made.size(); ++i) {
        Ref<BXObject> object = _made[i].object;
        ensureObjectAwake(object);
    }
}

void MWKeyValueUnarchiver::ensureObjectAwake(BXObject* object) {
    MWKeyValueArchiving* archiving = madeHere(object);
    // Marked awake before the hook runs. If A and B each ask for the other, B's request finds A
    // already marked and returns, which ends the cycle. Objects not made here are ignored.
    if (archiving && _awake.insert(object).second) archiving->awakeFromKeyValueUnarchiver(this);
}

void MWKeyValueUnarchiver::registerOperations() {
    staticClass();
}
