// MWFaultTest.cpp - faults: firing once on first use through every path, in place; batch lists.
#include "MWTestDescriptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fills an object by running `fill` once the fault is cleared, and counts how often it fired.
class FillingHandler : public MWFaultHandler {
    BX_CLASS(FillingHandler, MWFaultHandler)
    explicit FillingHandler(std::function<void(BXObject*)> fill = {}) : _fill(std::move(fill)) {}
    // Goes up before the fill runs, so a load whose fill raises is counted as well.
    int fired = 0;
    // Counts the announcements made ahead of a load. The path test expects exactly one per object,
    // the same as for `fired`.
    int told = 0;
    void faultWillFire(BXObject* object) override {
        ++told;
        // The base class still gets the call, so the counting adds to its handling and does not
        // replace it.
        MWFaultHandler::faultWillFire(object);
    }
    void completeInitializationOfObject(BXObject* object) override {
        ++fired;
        // The fault has to go first: the fill writes to the object through key-value access or
        // array methods, and using an object that is still a fault while its handler loads it
        // raises.
        MWFault::clearFault(object);
        if (_fill) _fill(object);
    }

private:
    // May be empty, as the default argument leaves it; firing then only clears the fault and
    // writes nothing to the object.
    std::function<void(BXObject*)> _fill;
};
BX_DEFINE_CLASS(FillingHandler, MWFaultHandler)

// A business class written in C++, with typed accessors registered for key-value access.
class Lamp : public MWCustomObject {
    BX_CLASS(Lamp, MWCustomObject)
    Ref<BXString> name() const { return readProperty(_name); }
    // Goes through `writeProperty`, which is what lets a plain typed call fire a fault; assigning
    // `_name` directly would bypass that.
    void setName(BXString* name) { writeProperty(_name, name); }

private:
    Ref<BXString> _name;
};
BX_DEFINE_CLASS(Lamp, MWCustomObject)

void registerLamp() {
    // A static initialised by a lambda runs once per process, so every test may call this function
    // without adding the methods again. A test that reaches `name` by key calls it first.
    static const bool done = [] {
        Lamp::staticClass()->addMethod("name", BXMethod(&Lamp::name));
        Lamp::staticClass()->addMethod("setName:", MWSetter(&Lamp::setName));
        return true;
    }();
    (void)done;
}

Ref<MWTableDescription> lampDescription() {
    // Only the first list has an entry, so "name" is the one property key. Lamps are initialised
    // with this description, and the array test makes its records from it through `newRecord`.
    return make<MWTableDescription>("Lamp", std::initializer_list<std::string_view>{"name"},
                                    std::initializer_list<std::string_view>{}, std::initializer_list<std::string_view>{});
}

struct Path {
    // Shown by SCOPED_TRACE when a check fails, which tells the failing path from the others in
    // the loop.
    const char* name;
    // Performs one kind of access and may check its result. It takes a plain BXObject pointer so
    // that lamp and array paths share this type and cast inside.
    std::function<void(BXObject*)> use;
};

TEST(MWFaultTest, AnObjectFaultFiresOnceInPlaceOnItsFirstUseThroughEveryPath) {
    registerLamp();
    Ref<MWTableDescription> description = lampDescription();
    // Each entry must fire the fault by itself and must also work on the loaded object, because
    // the loop runs it twice. The paths that compare text expect "filled", which only the handler
    // writes; the writing paths store "set".
    const std::vector<Path> paths = {
        {"valueForKey", [](BXObject* o) { EXPECT_EQ(valueForKey(o, "name")->description()->utf8(), "filled"); }},
        {"storedValueForKey", [](BXObject* o) { EXPECT_TRUE(storedValueForKey(o, "name")); }},
        {"valueForKeyPath", [](BXObject* o) { EXPECT_TRUE(valueForKeyPath(o, "name")); }},
        {"takeValue", [](BXObject* o) { takeValue(o, BXStr("set"), "name"); }},
        {"takeStoredValue", [](BXObject* o) { takeStoredValue(o, BXStr("set"), "name"); }},
        {"typed getter", [](BXObject* o) { EXPECT_EQ(static_cast<Lamp*>(o)->name()->utf8(), "filled"); }},
        {"typed setter", [](BXObject* o) { static_cast<Lamp*>(o)->setName(BXStr("set")); }},
        {"willRead by name", [](BXObject* o) { o->performSelector(BXSelectorFromString("willRead")); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // Firing uses up the fault, so each path gets a new lamp and a new handler whose counters
        // start at zero.
        auto lamp = make<Lamp>();
        lamp->initWithEditingContext(nullptr, description, nullptr);
        // Kept from before the fault is made, to show later that firing fills this very object and
        // does not swap in another.
        BXObject* address = lamp.get();
        auto handler = make<FillingHandler>([](BXObject* o) {
            // Lives until the lambda returns, so the store below runs with observers suppressed:
            // loading a value is not an edit.
            MWObserverSuppressionGuard filling;
            takeStoredValue(o, BXStr("filled"), "name");
        });
        MWFault::makeObjectIntoFault(lamp, handler);
        ASSERT_TRUE(MWFault::isFault(lamp));
        EXPECT_EQ(MWFault::handlerForFault(lamp), handler.get());
        EXPECT_EQ(handler->targetClass(), Lamp::staticClass());
        EXPECT_NE(lamp->description()->utf8().find("Fault"), std::string::npos);
        EXPECT_EQ(handler->fired, 0);  // describing does not fire
        path.use(lamp);
        // The second use meets an ordinary object and must leave both counters at 1.
        path.use(lamp);
        EXPECT_EQ(handler->told, 1);
        EXPECT_EQ(handler->fired, 1);
        EXPECT_FALSE(MWFault::isFault(lamp));
        EXPECT_EQ(lamp.get(), address);
        EXPECT_TRUE(lamp->isKindOfClass(Lamp::staticClass()));
    }
}

TEST(MWFaultTest, AnArrayFaultLoadsOnItsFirstUseWhateverReachesItsElements) {
    Ref<MWTableDescription> description = lampDescription();
    const std::vector<Path> paths = {
        {"count", [](BXObject* a) { EXPECT_EQ(static_cast<BXArray*>(a)->count(), 2u); }},
        {"objectAtIndex", [](BXObject* a) { EXPECT_TRUE(static_cast<BXArray*>(a)->objectAtIndex(1)); }},
        {"range-for", [](BXObject* a) {
             size_t n = 0;
             // Adds 1 for each element that is not null, so a null among the two elements would
             // show as a count of 1.
             for (BXObject* element : BXEach<>(static_cast<BXArray*>(a))) n += element != nullptr;
             EXPECT_EQ(n, 2u);
         }},
        {"valueForKey over the elements", [](BXObject* a) { EXPECT_EQ(BXCast<BXArray>(valueForKey(a, "name"))->count(), 2u); }},
        {"addObject", [](BXObject* a) {
             // The load has to come before the addition: two loaded records plus this string give
             // 3.
             static_cast<BXMutableArray*>(a)->addObject(BXStr("third"));
             EXPECT_EQ(static_cast<BXArray*>(a)->count(), 3u);
         }},
        {"copy", [](BXObject* a) { EXPECT_EQ(BXCast<BXArray>(a->copy())->count(), 2u); }},
        {"isEqual", [](BXObject* a) { EXPECT_FALSE(a->isEqual(BXArray::array())); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        auto array = make<MWCheapCopyMutableArray>();
        // The capture by reference holds because the handler is used only inside this test body.
        // The new records have no name set, yet asking the array for "name" still has to give one
        // result per element, so 2.
        auto handler = make<FillingHandler>([&](BXObject* a) {
            for (int i = 0; i < 2; ++i) static_cast<BXMutableArray*>(a)->addObject(description->newRecord());
        });
        MWFault::makeObjectIntoFault(array, handler);
        EXPECT_NE(array->description()->utf8().find("Fault"), std::string::npos);
        EXPECT_EQ(handler->fired, 0);
        path.use(array);
        // `isEmpty` is a use of the array too, so the counter is read after it: 1 shows that
        // neither call loaded a second time.
        EXPECT_FALSE(array->isEmpty());
        EXPECT_EQ(handler->fired, 1);
        EXPECT_FALSE(MWFault::isFault(array));
    }
}

TEST(MWFaultTest, AShallowCopyOfAnUnfiredArrayLoadsNothingUntilItIsUsed) {
    auto array = make<MWCheapCopyMutableArray>();
    auto handler = make<FillingHandler>([](BXObject* a) { static_cast<BXMutableArray*>(a)->addObject(BXStr("x")); });
    MWFault::makeObjectIntoFault(array, handler);
    // Held in a variable on purpose: the same copy comes back from the next call only as long as
    // something keeps it alive.
    Ref<BXArray> copy = array->shallowCopy();
    EXPECT_EQ(array->shallowCopy(), copy);  // one lazy copy while it lives
    EXPECT_EQ(handler->fired, 0);
    EXPECT_EQ(copy->count(), 1u);  // using the copy loads the source
    EXPECT_EQ(handler->fired, 1);
    EXPECT_EQ(array->count(), 1u);
}

TEST(MWFaultTest, RefusesObjectsThatCannotBeFaultsAndFaultsTwice) {
    auto handler = make<FillingHandler>();
    // Refused before anything is attached: the same handler serves the lamp below and must still
    // be usable there.
    EXPECT_THROW(MWFault::makeObjectIntoFault(BXStr("text"), handler), BXException);
    EXPECT_THROW(MWFault::makeObjectIntoFault(nullptr, handler), BXException);
    auto lamp = make<Lamp>();
    MWFault::makeObjectIntoFault(lamp, handler);
    // The second handler is turned away and does not replace the first.
    EXPECT_THROW(MWFault::makeObjectIntoFault(lamp, make<FillingHandler>()), BXException);
    MWFault::clearFault(lamp);
    EXPECT_FALSE(MWFault::isFault(lamp));
    EXPECT_EQ(handler->fired, 0);  // clearing loads nothing
    // Asking about an object that can never be a fault answers false, whereas trying to make it
    // one raises.
    EXPECT_FALSE(MWFault::isFault(BXStr("text")));
}

TEST(MWFaultTest, ObjectsOfDifferentClassesInTurnAnswerForTheirOwnHandler) {
    // An enterprise object and an array keep their handler at different places: whatever was
    // asked before, each answers its own.
    auto lamp = make<Lamp>();
    auto array = make<MWCheapCopyMutableArray>();
    auto lampHandler = make<FillingHandler>();
    auto arrayHandler = make<FillingHandler>();
    MWFault::makeObjectIntoFault(lamp, lampHandler);
    MWFault::makeObjectIntoFault(array, arrayHandler);
    Ref<BXObject> plain = BXStr("text");
    // The second round asks again after every object has been asked about once, so an answer
    // wrongly remembered from an earlier call would show.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(MWFault::handlerForFault(array), arrayHandler.get());
        EXPECT_EQ(MWFault::handlerForFault(plain), nullptr);
        EXPECT_EQ(MWFault::handlerForFault(lamp), lampHandler.get());
        // This lamp has the same class as the faulted one but no handler: the answer depends on
        // the object and not on its class.
        EXPECT_EQ(MWFault::handlerForFault(make<Lamp>()), nullptr);
        EXPECT_EQ(MWFault::handlerForFault(array), arrayHandler.get());
    }
}

TEST(MWFaultTest, AFaultUsedWhileItsHandlerLoadsItRaisesInsteadOfLoadingAgain) {
    registerLamp();
    auto lamp = make<Lamp>();
    // A handler that reads the object before clearing its fault.
    class Careless : public MWFaultHandler {
    public:
        // Never calls `clearFault`, so the read meets a fault whose load is already under way. If
        // that read fired the handler again, the two would call each other without end.
        void completeInitializationOfObject(BXObject* object) override { valueForKey(object, "name"); }
    };
    MWFault::makeObjectIntoFault(lamp, make<Careless>());
    EXPECT_THROW(lamp->name(), BXException);
    EXPECT_TRUE(MWFault::isFault(lamp));
}

TEST(MWFaultTest, AnObjectItsHandlerFailsToFillStaysAFaultAndRaisesOnEveryUse) {
    registerLamp();
    auto lamp = make<Lamp>();
    // Raises inside the fill, when FillingHandler has already cleared the fault. The lamp is
    // expected to be a fault afterwards all the same, so a failed load has to put the fault back.
    auto handler = make<FillingHandler>([](BXObject*) { BXException::raise(BXGenericException, "the row is gone"); });
    MWFault::makeObjectIntoFault(lamp, handler);
    EXPECT_THROW(lamp->name(), BXException);
    EXPECT_TRUE(MWFault::isFault(lamp));
    EXPECT_THROW(valueForKey(lamp, "name"), BXException);
    // Two failed uses give two attempts: a failure is not remembered, and the next use tries to
    // load again.
    EXPECT_EQ(handler->fired, 2);
}

TEST(MWFaultTest, HandlersLeaveTheirBatchListWhenFiredClearedOrDestroyed) {
    auto head = make<MWFaultHandler>();
    auto first = make<FillingHandler>(), second = make<FillingHandler>(), third = make<FillingHandler>();
    // Each handler goes in directly behind the head and pushes the earlier ones back: first; then
    // second, first; then third, second, first.
    for (MWFaultHandler* handler : {first.get(), second.get(), third.get()}) handler->linkAfter(head);
    // Newest first after the head.
    ASSERT_EQ(head->next(), third.get());
    EXPECT_EQ(third->next(), second.get());
    EXPECT_EQ(second->next(), first.get());
    EXPECT_EQ(first->previous(), second.get());

    auto fired = make<Lamp>(), cleared = make<Lamp>();
    MWFault::makeObjectIntoFault(fired, second);
    MWFault::makeObjectIntoFault(cleared, first);
    // From here on the faults keep these two handlers alive. Both variables are null afterwards,
    // which is why a check below asks the fault for its handler instead of using `first`.
    second = nullptr;
    first = nullptr;
    // Takes `second` out of the middle, and its neighbours have to join up: head, third, first.
    MWFault::fire(fired);
    EXPECT_EQ(third->next(), MWFault::handlerForFault(cleared));
    MWFault::clearFault(cleared);  // the handler goes with the fault
    EXPECT_EQ(third->next(), nullptr);
    // No object was given this handler, so this was its last reference; being in the list does not
    // keep a handler alive.
    third = nullptr;  // destroyed while linked
    EXPECT_EQ(head->next(), nullptr);
}

TEST(MWFaultTest, TheExtraReferenceCountNeverGoesBelowZero) {
    auto handler = make<MWFaultHandler>();
    // At zero the answer is true and the count stays 0 instead of wrapping round. After two
    // increments the calls go from 2 to 1 (false), from 1 to 0 (false), and then find 0 (true):
    // the answer is about the value found, not the value left.
    EXPECT_TRUE(handler->decrementExtraRefCountWasZero());
    handler->incrementExtraRefCount();
    handler->incrementExtraRefCount();
    EXPECT_EQ(handler->extraRefCount(), 2u);
    EXPECT_FALSE(handler->decrementExtraRefCountWasZero());
    EXPECT_FALSE(handler->decrementExtraRefCountWasZero());
    EXPECT_TRUE(handler->decrementExtraRefCountWasZero());
    EXPECT_EQ(handler->extraRefCount(), 0u);
}

TEST(MWFaultTest, TheBaseHandlerCannotLoadAnything) {
    auto lamp = make<Lamp>();
    // The base class has nothing to fill an object from, so firing raises and does not pass off an
    // empty lamp as loaded.
    MWFault::makeObjectIntoFault(lamp, make<MWFaultHandler>());
    EXPECT_THROW(MWFault::fire(lamp), BXException);
}

}  // namespace
