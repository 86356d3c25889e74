// BXObject.cpp - the object root, selectors and the class registry.
#include "plinth/BXObject.h"

#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Interned selector names. Node-based, so the address of a name never moves; found by
// string_view, so that looking a name up copies nothing.
struct SelectorTable {
    // Both this hash and the `std::equal_to<>` below must be transparent for `find` to take a
    // `string_view`. The standard guarantees that a `string` and a `string_view` of the same
    // characters hash alike, so either form reaches the same entry.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    // Guards the set, not the strings in it: `BXSelector::name()` reads its string without this
    // lock, which holds because entries are neither erased nor changed once interned.
    std::mutex lock;
    std::unordered_set<std::string, NameHash, std::equal_to<>> names;
};
SelectorTable& selectorTable() {
    static SelectorTable* table = new SelectorTable;  // lives until the process ends
    return *table;
}

// One lock covers both members, so `define` adds a class and copies the observers as a single
// step: an observer added meanwhile either gets that class or was added after it was registered.
struct ClassRegistry {
    std::mutex lock;
    std::map<std::string, BXClass*, std::less<>> classes;
    std::vector<std::function<void(BXClass*)>> observers;
};
ClassRegistry& classRegistry() {
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Selectors

const std::string& BXSelector::name() const noexcept {
    // A null selector has no interned string, and the answer is a reference, so it needs an object
    // that outlives the call.
    static const std::string empty;
    return _name ? *_name : empty;
}

// "setValue:forKey:" gives 2 and "description" gives 0. `performSelector` holds callers to this
// number.
unsigned BXSelector::argumentCount() const noexcept {
    return _name ? static_cast<unsigned>(std::count(_name->begin(), _name->end(), ':')) : 0;
}

BXSelector BXSelectorFromString(std::string_view name) {
    // The empty name is not interned, so it gives the null selector here and in
    // `BXExistingSelector` alike.
    if (name.empty()) return BXSelector();
    SelectorTable& table = selectorTable();
    std::lock_guard guard(table.lock);
    // `emplace` answers the existing entry when the name is known already. Equal names therefore
    // share one address, which is what selector equality and hashing compare.
    auto it = table.names.emplace(name).first;
    return BXSelector(&*it);
}

// A null answer holds just for the moment of the call, since another thread may intern the name
// right after the lock is released.
BXSelector BXExistingSelector(std::string_view name) {
    SelectorTable& table = selectorTable();
    std::lock_guard guard(table.lock);
    auto it = table.names.find(name);
    return it == table.names.end() ? BXSelector() : BXSelector(&*it);
}

BXSelector BXSelectorFromString(const BXString* name) {
    return name ? BXSelectorFromString(name->view()) : BXSelector();
}

Ref<BXString> BXStringFromSelector(BXSelector selector) {
    return selector ? BXStr(selector.name()) : Ref<BXString>();
}

// ---------------------------------------------------------------------------------------------
// Classes

// An open-addressing hash table of selectors and invokers that lookups read without a lock while
// one writer at a time (under the registration lock) fills it in place. A slot is filled by
// storing its invoker and then, with release order, its selector, so a lookup that sees the
// selector sees the invoker too; replacing an operation swaps a slot's invoker. When the table
// is three quarters full the writer copies it into one twice the size and publishes that; the
// old one stays readable for lookups that already hold it. Since each copy doubles, what is
// copied and kept in all stays proportional to the number of operations, however they arrive.
struct BXClass::MethodTable {
    struct Slot {
        std::atomic<BXSelector> selector;
        std::atomic<const BXInvoker*> invoker;
    };
    explicit MethodTable(size_t capacity) : mask(capacity - 1), slots(new Slot[capacity]) {}
    // A copy of `other`'s operations in a table of `capacity` slots.
    MethodTable(const MethodTable& other, size_t capacity) : MethodTable(capacity) {
        for (size_t i = 0; i <= other.mask; ++i) {
            BXSelector selector = other.slots[i].selector.load(std::memory_order_relaxed);
            if (!selector) continue;
            Slot& slot = slotFor(selector);
            slot.invoker.store(other.slots[i].invoker.load(std::memory_order_relaxed), std::memory_order_relaxed);
            slot.selector.store(selector, std::memory_order_relaxed);
        }
        count = other.count;
    }

    // The slot holding `selector`, or the empty slot where it belongs.
    Slot& slotFor(BXSelector selector) const noexcept {
        // Fibonacci hashing: selectors are aligned addresses, so their low bits carry nothing.
        for (size_t i = (uint64_t{selector.hash()} * 0x9E3779B97F4A7C15ull) >> shift();; i = (i + 1) & mask) {
            BXSelector found = slots[i].selector.load(std::memory_order_acquire);
            if (found == selector || !found) return slots[i];
        }
    }
    bool isFullAfterOneMore() const noexcept { return (count + 1) * 4 > (mask + 1) * 3; }

    size_t mask;
    size_t count = 0;  // changed by the writer only
    std::unique_ptr<Slot[]> slots;

private:
    unsigned shift() const noexcept { return 64 - static_cast<unsigned>(std::countr_zero(mask + 1)); }
};

BXClass::BXClass(std::string_view name, BXClass* superclass, size_t instanceSize, BXFactory factory, bool madeBelow)
    : _name(name), _superclass(superclass), _instanceSize(instanceSize), _factory(factory), _madeBelow(madeBelow),
      _methods(nullptr), _classMethods(nullptr) {}

BXClass* BXClass::define(std::string_view name, BXClass* superclass, size_t instanceSize, BXFactory factory) {
    return registerClass(name, superclass, instanceSize, factory, false);
}

BXClass* BXClass::defineBelow(std::string_view name, BXClass* superclass) {
    if (!superclass) BXException::raise(BXInvalidArgumentException, "class \"%s\" needs a superclass", name);
    return registerClass(name, superclass, superclass->instanceSize(), nullptr, true);
}

BXClass* BXClass::registerClass(std::string_view name, BXClass* superclass, size_t instanceSize, BXFactory factory,
                                bool madeBelow) {
    ClassRegistry& registry = classRegistry();
    BXClass* cls = nullptr;
    std::vector<std::function<void(BXClass*)>> observers;
    {
        std::lock_guard guard(registry.lock);
        if (registry.classes.contains(name))
            BXException::raise(BXInternalInconsistencyException, "a class named \"%s\" is registered already", name);
        cls = new BXClass(name, superclass, instanceSize, factory, madeBelow);  // classes live until the process ends
        registry.classes.emplace(std::string(name), cls);
        observers = registry.observers;
    }
    for (auto& observer : observers) observer(cls);
    return cls;
}

// A class counts as a subclass of itself. A null `other` gives false, as the loop stops before
// comparing null.
bool BXClass::isSubclassOfClass(const BXClass* other) const noexcept {
    for (const BXClass* c = this; c; c = c->_superclass)
        if (c == other) return true;
    return false;
}

Ref<BXObject> BXClass::alloc() const {
    if (!_factory && _madeBelow) {
        Ref<BXObject> object = _superclass->alloc();
        internal::BXReplaceClass(object, const_cast<BXClass*>(this));
        return object;
    }
    if (!_factory)
        BXException::raise(BXInvalidArgumentException, "class \"%s\" cannot be instantiated by name", _name);
    return _factory();
}

namespace {
// One count for the tables of every class, so adding an operation to one class makes caches for
// unrelated classes look again too.
std::atomic<uint64_t> methodTableChanges{0};
}

// A cache should read this before the lookup it guards. Read afterwards, the count could already
// include a change that the lookup missed, and the stale invoker would pass as current.
uint64_t BXClass::methodTableGeneration() noexcept { return methodTableChanges.load(std::memory_order_acquire); }

void BXClass::addTo(std::atomic<MethodTable*>& table, BXSelector selector, BXInvoker invoker) {
    // Registration is rare (libraries and bundles register at load time), so the tables that
    // growth replaces, and the invokers a new registration replaces, are kept for the life of
    // the process: a lookup on another thread may still be reading them, and callers keep the
    // invokers they were answered.
    static std::mutex* const lock = new std::mutex;
    static auto* const retired = new std::vector<std::unique_ptr<const MethodTable>>;
    static auto* const replacedInvokers = new std::vector<std::unique_ptr<const BXInvoker>>;
    std::lock_guard guard(*lock);
    MethodTable* current = table.load(std::memory_order_relaxed);
    MethodTable::Slot* slot = current ? &current->slotFor(selector) : nullptr;
    bool isNew = !slot || !slot->selector.load(std::memory_order_relaxed);
    if (isNew && (!current || current->isFullAfterOneMore())) {
        auto* grown = current ? new MethodTable(*current, 2 * (current->mask + 1)) : new MethodTable(8);
        // Release order publishes the slots copied into the table with it.
        table.store(grown, std::memory_order_release);
        if (current) retired->emplace_back(current);
        current = grown;
        slot = &current->slotFor(selector);
    }
    const BXInvoker* replaced = slot->invoker.exchange(new BXInvoker(std::move(invoker)), std::memory_order_acq_rel);
    if (replaced) replacedInvokers->emplace_back(replaced);
    if (isNew) {
        slot->selector.store(selector, std::memory_order_release);
        ++current->count;
    }
    // After the operation is visible, so that a cache that saw the old count looks again.
    methodTableChanges.fetch_add(1, std::memory_order_acq_rel);
}

const BXInvoker* BXClass::lookUp(const std::atomic<MethodTable*>& table, BXSelector selector) noexcept {
    const MethodTable* current = table.load(std::memory_order_acquire);
    if (!current) return nullptr;
    const MethodTable::Slot& slot = current->slotFor(selector);
    // The empty slot may have been filled with another selector since it was probed.
    if (slot.selector.load(std::memory_order_acquire) != selector) return nullptr;
    return slot.invoker.load(std::memory_order_acquire);
}

void BXClass::addMethod(BXSelector selector, BXInvoker invoker) { addTo(_methods, selector, std::move(invoker)); }

void BXClass::addMethod(std::string_view selector, BXInvoker invoker) {
    addMethod(BXSelectorFromString(selector), std::move(invoker));
}

// The nearest class wins, so a subclass's operation hides one of the same selector further up. A
// null answer means that no class in the chain has it.
const BXInvoker* BXClass::methodForSelector(BXSelector selector) const {
    for (const BXClass* c = this; c; c = c->_superclass)
        if (const BXInvoker* invoker = lookUp(c->_methods, selector)) return invoker;
    return nullptr;
}

// Class operations have their own table, so one selector can name both a class operation and an
// instance operation.
void BXClass::addClassMethod(BXSelector selector, BXInvoker invoker) {
    addTo(_classMethods, selector, std::move(invoker));
}

const BXInvoker* BXClass::classMethodForSelector(BXSelector selector) const {
    for (const BXClass* c = this; c; c = c->_superclass)
        if (const BXInvoker* invoker = lookUp(c->_classMethods, selector)) return invoker;
    return nullptr;
}

BXClass* BXClassFromString(std::string_view name) {
    ClassRegistry& registry = classRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.classes.find(name);
    return it == registry.classes.end() ? nullptr : it->second;
}

BXClass* BXClassFromString(const BXString* name) {
    return name ? BXClassFromString(name->view()) : nullptr;
}

Ref<BXString> BXStringFromClass(const BXClass* cls) {
    return cls ? BXStr(cls->name()) : Ref<BXString>();
}

// Classes registered earlier are not reported. The observer stays registered, so whatever it
// captures must remain valid for as long as classes can be defined, on whichever thread defines
// them.
void BXAddClassRegistrationObserver(std::function<void(BXClass*)> observer) {
    ClassRegistry& registry = classRegistry();
    std::lock_guard guard(registry.lock);
    registry.observers.push_back(std::move(observer));
}

// ---------------------------------------------------------------------------------------------
// BXObject

BXClass* BXObject::staticClass() {
    // The null superclass ends each walk up the chain, and the null factory makes `alloc` raise
    // for the root class.
    static BXClass* const cls = BXClass::define("BXObject", nullptr, sizeof(BXObject), nullptr);
    return cls;
}

// The weak-reference flag lives in the padding after the count: an object is a pointer and a word.
static_assert(sizeof(BXObject) == 2 * sizeof(void*));

namespace {
// Objects whose class was replaced, and their classes. Only such objects look here.
struct ReplacedClasses {
    std::shared_mutex lock;
    // The keys are borrowed addresses that hold no count; the object's destructor takes its entry
    // out.
    std::unordered_map<const BXObject*, BXClass*> classes;
};
ReplacedClasses& replacedClasses() {
    static ReplacedClasses* table = new ReplacedClasses;  // lives until the process ends
    return *table;
}
}  // namespace

// Call this just for an object whose `hasReplacedClass()` is true: the entry is taken to exist.
BXClass* internal::BXReplacedClass(const BXObject* object) noexcept {
    ReplacedClasses& table = replacedClasses();
    std::shared_lock guard(table.lock);
    return table.classes.find(object)->second;
}

void internal::BXReplaceClass(BXObject* object, BXClass* cls) {
    // Checked before the lock is taken, because `classObject()` on an object replaced earlier
    // takes the same lock. The comparison is with the current class, so a second replacement must
    // descend from the first.
    if (!cls || !cls->isSubclassOfClass(object->classObject()))
        BXException::raise(BXInvalidArgumentException, "class \"%s\" does not descend from the class of %@",
                           cls ? cls->name() : std::string("(none)"), object);
    ReplacedClasses& table = replacedClasses();
    std::unique_lock guard(table.lock);
    table.classes[object] = cls;
    // Set after the entry is in the table, so a thread that sees the flag finds the class.
    object->_classReplaced.store(true, std::memory_order_release);
}

namespace {
std::atomic<internal::BXCountObserver> countObserver{nullptr};
}  // namespace

void internal::BXSetCountObserver(BXCountObserver observer) noexcept {
    countObserver.store(observer, std::memory_order_release);
}

void internal::BXObserveCount(const BXObject* object, bool on) noexcept {
    if (on) object->_retainCount.fetch_or(BXObject::ObservedBit, std::memory_order_relaxed);
    else object->_retainCount.fetch_and(~BXObject::ObservedBit, std::memory_order_relaxed);
}

void BXObject::observedCountChanged(uint32_t old, uint32_t now) const noexcept {
    uint32_t before = old & ~ObservedBit, after = now & ~ObservedBit;
    if (after == 0) {
        destroy();
    } else if (before + after == 3) {
        if (internal::BXCountObserver observer = countObserver.load(std::memory_order_acquire)) observer(this);
    }
}

// Runs after the destructors of derived classes, which therefore still get the replaced class from
// `classObject()`. An object with neither flag set takes no lock here.
BXObject::~BXObject() {
    if (_weaklyReferenced.load(std::memory_order_acquire)) internal::BXClearWeakReferences(this);
    if (_classReplaced.load(std::memory_order_acquire)) {
        ReplacedClasses& table = replacedClasses();
        std::unique_lock guard(table.lock);
        table.classes.erase(this);
    }
}

BXComparisonResult BXObject::compare(const BXObject* other) const {
    BXException::raise(BXInvalidArgumentException, "%s -- %@ 0x%x: objects of this class have no order (other: %@)",
                       "compare:", BXStr(className()), this, other);
}

Ref<BXString> BXObject::description() const {
    return BXString::stringWithFormat("<%s: 0x%x>", className(), this);
}

Ref<BXObject> BXObject::mutableCopy() const {
    BXException::raise(BXInvalidArgumentException, "%s -- %@ 0x%x: objects of this class have no mutable form",
                       "mutableCopy", BXStr(className()), this);
}

// Goes through `classObject()`, so operations added by a replaced class count as well.
bool BXObject::respondsToSelector(BXSelector selector) const {
    return selector && classObject()->methodForSelector(selector) != nullptr;
}

// The arguments are borrowed from the caller's list for the length of the call; an invoker that
// keeps one must take its own count.
Ref<BXObject> BXObject::performSelector(BXSelector selector, std::initializer_list<BXObject*> arguments) {
    return performSelector(selector, BXArguments(arguments.begin(), arguments.size()));
}

Ref<BXObject> BXObject::performSelector(BXSelector selector, BXArguments arguments) {
    const BXInvoker* invoker = selector ? classObject()->methodForSelector(selector) : nullptr;
    if (!invoker)
        BXException::raise(BXInvalidArgumentException, "%s -- %@ 0x%x: does not respond to %s", "performSelector:",
                           BXStr(className()), this, selector);
    // For "setValue:forKey:" exactly two arguments pass, so an invoker reached from here can rely
    // on the number its selector states.
    if (selector.argumentCount() != arguments.size())
        BXException::raise(BXInvalidArgumentException, "%s -- %@ 0x%x: %s takes %u arguments, %u given",
                           "performSelector:", BXStr(className()), this, selector, selector.argumentCount(),
                           arguments.size());
    // No count is taken on this object, so the caller must keep it alive until the invoker
    // returns. The invoker itself stays valid even if it is replaced during the call.
    return (*invoker)(this, arguments);
}
