// TestBundle.cpp - the code of the bundle that the bundle tests load with dlopen.
//
// Its registration function runs when the library loads and registers two classes, the gadget
// first, so the gadget is the bundle's principal class. The widget answers "greeting" by name,
// which shows that the code called is the bundle's own.
#include "plinth/Plinth.h"

namespace {

class TBGadget : public BXObject {
    BX_CLASS(TBGadget, BXObject)
};

class TBWidget : public BXObject {
    BX_CLASS(TBWidget, BXObject)
    Ref<BXString> greeting() const { return BXStr("hello from the test bundle"); }
};

}  // namespace

BX_DEFINE_CLASS(TBGadget, BXObject)
BX_DEFINE_CLASS(TBWidget, BXObject)

// The library's one registration function, run once when it loads.
__attribute__((constructor)) static void TestBundleLoad() {
    TBGadget::staticClass();
    TBWidget::staticClass()->addMethod("greeting", BXMethod(&TBWidget::greeting));
}
