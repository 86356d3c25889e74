// BXObject.h - the object root, reference counting and the run-time class model.
//
// Every value and every model, adaptor and database object derives from BXObject. An object
// carries an atomic intrusive reference count; `Ref<T>` is the owning handle, plain pointers are
// borrowed references. Each class has one run-time `BXClass` (name, superclass, instance size,
// factory, and a table from selector to invoker for the operations that are called by name).
// Classes are declared with BX_CLASS in the class body and defined with BX_DEFINE_CLASS in one
// .cpp file; a library's registration function touches each class once so that
// `BXClassFromString` finds it.
#ifndef PLINTH_BXOBJECT_H
#define PLINTH_BXOBJECT_H

#include "plinth/PlinthExport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class BXObject;
class BXClass;
class BXString;
class BXBundle;

// ---------------------------------------------------------------------------------------------
// Ref<T>: owning handle over an intrusive count.
//
// A Ref converts to the borrowed pointer it holds, and that pointer lives only as long as the
// Ref: `BXString* s = q->description();` would keep a pointer into a temporary that dies at the
// `;`. The conversion and `get()` are marked lifetime-bound, so clang refuses that form (the
// clang builds compile with -Werror=dangling), while passing a temporary Ref to a parameter that
// borrows a pointer, which lives until the call returns, stays fine. gcc does not know the
// attribute; there the macro is empty.

#if defined(__clang__)
#define BX_LIFETIMEBOUND [[clang::lifetimebound]]
#else
#define BX_LIFETIMEBOUND
#endif

template <class T>
class Ref {
public:
    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}
    Ref(T* object) noexcept : _object(object) { retainIfAny(); }
    Ref(const Ref& other) noexcept : _object(other._object) { retainIfAny(); }
    Ref(Ref&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : _object(other.get()) { retainIfAny(); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : _object(other.leak()) {}
    ~Ref() { releaseIfAny(); }

    Ref& operator=(const Ref& other) noexcept { Ref(other).swap(*this); return *this; }
    Ref& operator=(Ref&& other) noexcept { Ref(std::move(other)).swap(*this); return *this; }
    Ref& operator=(T* object) noexcept { Ref(object).swap(*this); return *this; }
    Ref& operator=(std::nullptr_t) noexcept { releaseIfAny(); _object = nullptr; return *this; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref& operator=(const Ref<U>& other) noexcept { Ref(other).swap(*this); return *this; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref& operator=(Ref<U>&& other) noexcept { Ref(std::move(other)).swap(*this); return *this; }

    T* get() const noexcept BX_LIFETIMEBOUND { return _object; }
    T* operator->() const noexcept { return _object; }
    T& operator*() const noexcept { return *_object; }
    operator T*() const noexcept BX_LIFETIMEBOUND { return _object; }
    explicit operator bool() const noexcept { return _object != nullptr; }

    // Gives up ownership without releasing; the caller takes over the count.
    [[nodiscard]] T* leak() noexcept { return std::exchange(_object, nullptr); }
    // Takes over an object whose count the caller already holds.
    [[nodiscard]] static Ref adopt(T* object) noexcept { Ref r; r._object = object; return r; }
    void swap(Ref& other) noexcept { std::swap(_object, other._object); }

private:
    void retainIfAny() const noexcept;
    void releaseIfAny() noexcept;
    T* _object = nullptr;
};

// A new object owned by the answer (defined after BXObject).
template <class T, class... Args>
[[nodiscard]] Ref<T> make(Args&&... args);
// The owning handle of an object just constructed in memory of its own (placement new), which
// nothing else has seen yet; `make` is `new` followed by this.
template <class T>
[[nodiscard]] Ref<T> BXTakeNew(T* object) noexcept;

// ---------------------------------------------------------------------------------------------
// Selectors: interned operation names. Two selectors are equal when they name the same operation.

class PLINTH_EXPORT BXSelector {
public:
    constexpr BXSelector() noexcept = default;
    const std::string& name() const noexcept;
    bool isNull() const noexcept { return _name == nullptr; }
    explicit operator bool() const noexcept { return _name != nullptr; }
    friend bool operator==(BXSelector a, BXSelector b) noexcept { return a._name == b._name; }
    size_t hash() const noexcept { return std::hash<const void*>()(_name); }
    // Number of arguments: the number of colons in the name.
    unsigned argumentCount() const noexcept;

private:
    friend BXSelector BXSelectorFromString(std::string_view name);
    friend BXSelector BXExistingSelector(std::string_view name);
    explicit BXSelector(const std::string* name) noexcept : _name(name) {}
    const std::string* _name = nullptr;
};

template <>
struct std::hash<BXSelector> {
    size_t operator()(BXSelector s) const noexcept { return s.hash(); }
};

PLINTH_EXPORT BXSelector BXSelectorFromString(std::string_view name);
PLINTH_EXPORT BXSelector BXSelectorFromString(const BXString* name);
// The selector of `name` if some caller has interned it already, else a null selector. Interns
// nothing, so looking up names built from outside input (key-value accessors) grows no table: an
// operation is registered under an interned selector, so a name never interned has no operation.
PLINTH_EXPORT BXSelector BXExistingSelector(std::string_view name);
PLINTH_EXPORT Ref<BXString> BXStringFromSelector(BXSelector selector);

// ---------------------------------------------------------------------------------------------
// Invokers: how an operation called by name reaches C++ code. Arguments and result are objects;
// numbers and booleans travel as BXNumber (see BXMethod.h for adapters from member functions).

using BXArguments = std::span<BXObject* const>;
using BXInvoker = std::function<Ref<BXObject>(BXObject* self, BXArguments arguments)>;

// ---------------------------------------------------------------------------------------------
// BXClass: one per class; registered by name.

using BXFactory = Ref<BXObject> (*)();

class PLINTH_EXPORT BXClass {
public:
    // Makes and registers a class. Raises BXInternalInconsistencyException if another class of
    // that name is registered already.
    static BXClass* define(std::string_view name, BXClass* superclass, size_t instanceSize,
                           BXFactory factory);
    // Makes and registers a class at run time below a class of C++ code (the class of a Java
    // subclass, say): its instances are the superclass's, made by it and then given this class
    // (internal::BXReplaceClass).
    static BXClass* defineBelow(std::string_view name, BXClass* superclass);

    const std::string& name() const noexcept { return _name; }
    BXClass* superclass() const noexcept { return _superclass; }
    size_t instanceSize() const noexcept { return _instanceSize; }
    bool isSubclassOfClass(const BXClass* other) const noexcept;

    // Allocation: a new, default-initialised instance. Raises BXInvalidArgumentException for a
    // class that cannot be instantiated by name (abstract, or without a default constructor).
    [[nodiscard]] Ref<BXObject> alloc() const;
    bool canAlloc() const noexcept { return _factory != nullptr || (_madeBelow && _superclass->canAlloc()); }

    // The bundle whose code registered this class (none for classes of linked libraries that no
    // bundle claims).
    BXBundle* bundle() const noexcept { return _bundle.load(std::memory_order_acquire); }
    void setBundle(BXBundle* bundle) noexcept { _bundle.store(bundle, std::memory_order_release); }

    // Operations called by name. Lookup follows the superclass chain.
    //
    // Threads: lookups take no lock and may run while other threads add operations (a bundle
    // loading, say). Additions take a lock and fill the class's table in place, growing it
    // geometrically, so registering n operations takes time and memory in proportion to n. An
    // invoker answered by a lookup stays valid, at the same address, for the life of the process,
    // also after it has been replaced, so callers may keep it (caches check
    // `methodTableGeneration` to learn that a newer one may exist).
    void addMethod(BXSelector selector, BXInvoker invoker);
    void addMethod(std::string_view selector, BXInvoker invoker);
    const BXInvoker* methodForSelector(BXSelector selector) const;
    bool instancesRespondToSelector(BXSelector selector) const { return methodForSelector(selector) != nullptr; }

    // Class operations called by name (delegate-less factories, value factories named in models).
    void addClassMethod(BXSelector selector, BXInvoker invoker);
    const BXInvoker* classMethodForSelector(BXSelector selector) const;

    // A count that grows whenever an operation is added to any class's tables, so that a cache of
    // lookups (key-value accessors, say) can tell when what it found may have been replaced.
    static uint64_t methodTableGeneration() noexcept;

private:
    BXClass(std::string_view name, BXClass* superclass, size_t instanceSize, BXFactory factory, bool madeBelow);
    static BXClass* registerClass(std::string_view name, BXClass* superclass, size_t instanceSize, BXFactory factory,
                                  bool madeBelow);
    struct MethodTable;
    std::string _name;
    BXClass* _superclass;
    size_t _instanceSize;
    BXFactory _factory;
    bool _madeBelow;  // by defineBelow
    std::atomic<BXBundle*> _bundle{nullptr};
    std::atomic<MethodTable*> _methods;
    std::atomic<MethodTable*> _classMethods;
    static void addTo(std::atomic<MethodTable*>& table, BXSelector selector, BXInvoker invoker);
    static const BXInvoker* lookUp(const std::atomic<MethodTable*>& table, BXSelector selector) noexcept;
};

PLINTH_EXPORT BXClass* BXClassFromString(std::string_view name);
PLINTH_EXPORT BXClass* BXClassFromString(const BXString* name);
PLINTH_EXPORT Ref<BXString> BXStringFromClass(const BXClass* cls);

// Calls `observer(cls)` for every class registered from now on (bundles use it to claim the
// classes their library registers while it loads).
PLINTH_EXPORT void BXAddClassRegistrationObserver(std::function<void(BXClass*)> observer);

// ---------------------------------------------------------------------------------------------
// Declaring a class: BX_CLASS(Name, Super) inside the class body (leaves access public), and
// BX_DEFINE_CLASS(Name, Super) in the class's .cpp file.

#define BX_CLASS(Name, Super)                                                   \
public:                                                                         \
    using Superclass = Super;                                                   \
    static BXClass* staticClass();                                              \
    BXClass* classObject() const override {                                     \
        return hasReplacedClass() ? internal::BXReplacedClass(this) : Name::staticClass(); \
    }

namespace internal {
template <class T>
BXFactory BXFactoryFor() {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return []() -> Ref<BXObject> { return Ref<BXObject>(new T()); };
    else
        return nullptr;
}
}  // namespace internal

#define BX_DEFINE_CLASS_NAMED(Name, Super, Spelling)                                            \
    BXClass* Name::staticClass() {                                                              \
        static BXClass* const cls = BXClass::define(Spelling, Super::staticClass(), sizeof(Name), \
                                                    internal::BXFactoryFor<Name>());            \
        return cls;                                                                             \
    }
#define BX_DEFINE_CLASS(Name, Super) BX_DEFINE_CLASS_NAMED(Name, Super, #Name)

// ---------------------------------------------------------------------------------------------
// BXObject

namespace internal {
struct BXWeakAccess;
// Clears the weak references to an object that is being destroyed (BXWeak.cpp).
void BXClearWeakReferences(const BXObject* object) noexcept;
// The class that replaces an object's own class (below), for `classObject`.
PLINTH_EXPORT BXClass* BXReplacedClass(const BXObject* object) noexcept;
// Gives one object a class of its own, a subclass of its C++ class registered at run time: from
// then on `classObject` answers it, so calls by name reach the operations that class adds (the
// Java bridge makes such a class for each Java subclass of a bound class). Raises
// BXInvalidArgumentException unless `cls` descends from the object's class.
PLINTH_EXPORT void BXReplaceClass(BXObject* object, BXClass* cls);
// Observed counts. The Java bridge holds the Java object of a native object with Java state
// strongly while native code owns the native object too, and weakly while only the Java object
// does; it learns of the change from the count. An observed object's count word carries a bit
// that the count operations test in the old value they answer; when the count of such an object
// goes from 1 to 2 or from 2 to 1, the observer is called, on the thread that changed it, after
// the change (it reads the count itself, since calls from several threads may come in any order).
using BXCountObserver = void (*)(const BXObject* object) noexcept;
PLINTH_EXPORT void BXSetCountObserver(BXCountObserver observer) noexcept;
// Starts or stops observing the count of one object (the bit, set or cleared atomically).
PLINTH_EXPORT void BXObserveCount(const BXObject* object, bool on) noexcept;
}  // namespace internal

enum BXComparisonResult : int { BXOrderedAscending = -1, BXOrderedSame = 0, BXOrderedDescending = 1 };

class PLINTH_EXPORT BXObject {
public:
    BXObject() noexcept = default;
    // Copies share no count: a copy starts unowned.
    BXObject(const BXObject&) noexcept {}
    BXObject& operator=(const BXObject&) noexcept { return *this; }
    virtual ~BXObject();

    static BXClass* staticClass();
    virtual BXClass* classObject() const {
        return hasReplacedClass() ? internal::BXReplacedClass(this) : BXObject::staticClass();
    }
    // True once `internal::BXReplaceClass` gave this object a class of its own.
    bool hasReplacedClass() const noexcept { return _classReplaced.load(std::memory_order_acquire); }
    const std::string& className() const { return classObject()->name(); }

    void retain() const noexcept {
        if (_retainCount.load(std::memory_order_relaxed) & ImmortalBit) return;
        uint32_t old = _retainCount.fetch_add(1, std::memory_order_relaxed);
        if (old & ObservedBit) [[unlikely]] observedCountChanged(old, old + 1);
    }
    void release() const noexcept {
        // The only owner of an object that has no weak references releases without an atomic
        // read-modify-write: nothing else can take a count then (taking one without owning one
        // already is what a weak load does). The count still reads zero while the object dies.
        // The flag stays set once the object was ever weakly referenced (BXWeak.cpp): were it
        // cleared, a weak load could take a count and its reference go away between the two
        // reads below. An observed object never reads 1 here: its bit is set.
        uint32_t count = _retainCount.load(std::memory_order_acquire);
        if (count == 1 && !_weaklyReferenced.load(std::memory_order_acquire)) {
            _retainCount.store(0, std::memory_order_relaxed);
            destroy();
            return;
        }
        if (count & ImmortalBit) return;
        uint32_t old = _retainCount.fetch_sub(1, std::memory_order_acq_rel);
        if (old == 1) destroy();
        else if (old & ObservedBit) [[unlikely]] observedCountChanged(old, old - 1);
    }
    uint32_t retainCount() const noexcept { return _retainCount.load(std::memory_order_relaxed) & ~ObservedBit; }

    // Makes the object live for the rest of the process: from now on retain and release are a
    // load and a test, with no atomic read-modify-write on a count that every thread shares.
    // For objects the process keeps anyway (the null value, the shared numbers, time zones and
    // formats kept in caches, row layouts), made so before they are shared, or while counted;
    // the object must stay reachable (a static or a registry holds it), or leak checkers report
    // it. The count is set to the middle of the immortal range, so a retain or release that
    // read the count before the change and counts after it still leaves it there. Not for an
    // object whose count is observed (below): the store clears the observation.
    void makeImmortal() const noexcept { _retainCount.store(ImmortalCount, std::memory_order_relaxed); }
    bool isImmortal() const noexcept { return _retainCount.load(std::memory_order_relaxed) & ImmortalBit; }

    bool isKindOfClass(const BXClass* cls) const noexcept { return classObject()->isSubclassOfClass(cls); }
    bool isMemberOfClass(const BXClass* cls) const noexcept { return classObject() == cls; }

    // Identity by default; values override both together.
    virtual bool isEqual(const BXObject* other) const { return this == other; }
    virtual size_t hash() const { return std::hash<const void*>()(this); }
    // Raises BXInvalidArgumentException unless the class defines an order.
    virtual BXComparisonResult compare(const BXObject* other) const;

    // Text for people and for logs: values print in property-list form.
    virtual Ref<BXString> description() const;

    // Immutable objects answer themselves; mutable values answer an immutable copy.
    [[nodiscard]] virtual Ref<BXObject> copy() const { return Ref<BXObject>(const_cast<BXObject*>(this)); }
    // Raises BXInvalidArgumentException unless the class has a mutable form.
    [[nodiscard]] virtual Ref<BXObject> mutableCopy() const;

    // Operations by name.
    bool respondsToSelector(BXSelector selector) const;
    // Raises BXInvalidArgumentException naming the selector and the class when the object does
    // not respond, or when the argument count does not match the selector.
    Ref<BXObject> performSelector(BXSelector selector, std::initializer_list<BXObject*> arguments = {});
    Ref<BXObject> performSelector(BXSelector selector, BXArguments arguments);

protected:
    // Subclasses whose instances must outlive every count (shared singletons) override this.
    virtual void destroy() const noexcept { delete this; }

private:
    friend struct internal::BXWeakAccess;
    friend void internal::BXReplaceClass(BXObject* object, BXClass* cls);
    friend void internal::BXObserveCount(const BXObject* object, bool on) noexcept;
    template <class T>
    friend Ref<T> BXTakeNew(T* object) noexcept;
    // The count word: the count in the low 30 bits, then the observed bit, then the immortal bit.
    static constexpr uint32_t ObservedBit = 0x40000000u;
    static constexpr uint32_t ImmortalBit = 0x80000000u;
    // The middle of the immortal range, clear of the observed bit.
    static constexpr uint32_t ImmortalCount = 0xa0000000u;
    // Calls the count observer when an observed count went between 1 and 2, and destroys the
    // object when it reached 0.
    void observedCountChanged(uint32_t old, uint32_t now) const noexcept;
    mutable std::atomic<uint32_t> _retainCount{0};
    // Set once a weak reference to the object was made, and kept (BXWeak.h): the destructor then
    // clears those left.
    mutable std::atomic<bool> _weaklyReferenced{false};
    // Set when the object's class was replaced: the destructor then forgets the replacement.
    std::atomic<bool> _classReplaced{false};
};

// The first count of a new object is stored, not added: nothing else can see the object yet, so
// no atomic read-modify-write is needed.
template <class T>
Ref<T> BXTakeNew(T* object) noexcept {
    std::atomic<uint32_t>& count = static_cast<const BXObject*>(object)->_retainCount;
    // A constructor that took counts on its object (handing it out), or made it immortal, keeps
    // them counted.
    if (count.load(std::memory_order_relaxed) == 0) count.store(1, std::memory_order_relaxed);
    else static_cast<const BXObject*>(object)->retain();
    return Ref<T>::adopt(object);
}

template <class T, class... Args>
Ref<T> make(Args&&... args) {
    return BXTakeNew(new T(std::forward<Args>(args)...));
}

// Keeps `object` for the rest of the process, uncounted from now on (`makeImmortal`), and answers
// it; the caller keeps the answer where it stays reachable (a static, a registry).
template <class T>
T* BXKeepForProcess(Ref<T> object) noexcept {
    if (object) static_cast<const BXObject*>(object.get())->makeImmortal();
    return object.leak();
}

template <class T>
inline void Ref<T>::retainIfAny() const noexcept {
    if (_object) static_cast<const BXObject*>(_object)->retain();
}
template <class T>
inline void Ref<T>::releaseIfAny() noexcept {
    if (_object) static_cast<const BXObject*>(std::exchange(_object, nullptr))->release();
}

// Checked downcast: answers none when `object` is none or of another class.
template <class T, class U>
T* BXCast(U* object) noexcept { return dynamic_cast<T*>(object); }
template <class T, class U>
T* BXCast(const Ref<U>& object) noexcept { return dynamic_cast<T*>(object.get()); }

// Value equality that treats two nones as equal.
inline bool BXEqualObjects(const BXObject* a, const BXObject* b) {
    return a == b || (a && b && a->isEqual(b));
}

// Hash and equality functors for std:: containers keyed by objects.
struct PLINTH_EXPORT BXObjectHash {
    size_t operator()(const BXObject* o) const { return o ? o->hash() : 0; }
    template <class T>
    size_t operator()(const Ref<T>& o) const { return (*this)(o.get()); }
};
struct PLINTH_EXPORT BXObjectEqual {
    bool operator()(const BXObject* a, const BXObject* b) const { return BXEqualObjects(a, b); }
    template <class T, class U>
    bool operator()(const Ref<T>& a, const Ref<U>& b) const { return BXEqualObjects(a.get(), b.get()); }
};

#endif
