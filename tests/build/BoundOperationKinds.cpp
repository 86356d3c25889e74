// The registrations that the build writes from the Java binding tables check each argument and
// result against the kind the table gives it. Compiled as it is, every entry agrees with its
// member and the source compiles; each WRONG_ macro adds one entry that disagrees, which must not
// compile.
#include "plinth/BXArray.h"
#include "plinth/BXBoundOperation.h"

using internal::BXKindArgument;
using internal::BXKindResult;
using internal::BXKindVoid;

enum class Colour { Red, Green };

class Widget : public BXObject {
    BX_CLASS(Widget, BXObject)
    Widget* initWithName(const BXString* name, bool visible, short depth);
    static Ref<Widget> widgetNamed(Ref<BXString> name);
    size_t count() const;
    Colour colour() const;
    void setColour(Colour colour);
    void setParts(BXArray* parts);
    BXSelector action() const;
    Ref<BXException> validate(BXObject* value);
    void setCount(int count);
};

void registerWidget(BXClass* cls) {
    cls->addMethod("initWithName:visible:depth:", BXFunction([](Widget* self, BXString* a1, bool a2, long long a3) {
        return BXKindResult<'O'>(self->initWithName(BXKindArgument<'T'>(a1, 1), BXKindArgument<'Z'>(a2, 2),
                                                    BXKindArgument<'H'>(a3, 3)));
    }));
    cls->addClassMethod(BXSelectorFromString("widgetNamed:"), BXClassFunction(+[](BXString* a1) {
        return BXKindResult<'O'>(Widget::widgetNamed(BXKindArgument<'T'>(a1, 1)));
    }));
    cls->addMethod("count", BXFunction([](Widget* self) { return BXKindResult<'I'>(self->count()); }));
    cls->addMethod("colour", BXFunction([](Widget* self) { return BXKindResult<'I'>(self->colour()); }));
    cls->addMethod("setColour:", BXFunction([](Widget* self, long long a1) {
        BXKindVoid([&] { return self->setColour(BXKindArgument<'I'>(a1, 1)); });
    }));
    cls->addMethod("setParts:", BXFunction([](Widget* self, BXObject* a1) {
        BXKindVoid([&] { return self->setParts(BXKindArgument<'O'>(a1, 1)); });
    }));
    cls->addMethod("action", BXFunction([](Widget* self) { return BXKindResult<'Y'>(self->action()); }));
    cls->addMethod("validate:", BXFunction([](Widget* self, BXObject* a1) {
        return BXKindResult<'X'>(self->validate(BXKindArgument<'O'>(a1, 1)));
    }));
#ifdef WRONG_ARGUMENT
    // A boolean where the member takes an int.
    cls->addMethod("setCount:", BXFunction([](Widget* self, bool a1) {
        BXKindVoid([&] { return self->setCount(BXKindArgument<'Z'>(a1, 1)); });
    }));
#endif
#ifdef WRONG_HANDLE
    // A string where the member takes an array.
    cls->addMethod("setParts:", BXFunction([](Widget* self, BXString* a1) {
        BXKindVoid([&] { return self->setParts(BXKindArgument<'T'>(a1, 1)); });
    }));
#endif
#ifdef WRONG_RESULT
    // A string result where the member answers a number of parts.
    cls->addMethod("count", BXFunction([](Widget* self) { return BXKindResult<'T'>(self->count()); }));
#endif
#ifdef WRONG_VOID
    // No result where the member answers one.
    cls->addMethod("count", BXFunction([](Widget* self) { BXKindVoid([&] { return self->count(); }); }));
#endif
}
