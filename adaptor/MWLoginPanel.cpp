// MWLoginPanel.cpp - login panels: the abstract panel, finding an adaptor class's panel, running it.
#include "adaptor/MWLoginPanel.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/internal/MWAdaptorRegistry.h"

#include "control/MWRequestConcreteImplementation.h"
#include "plinth/BXBundle.h"
#include "plinth/BXException.h"

// Finds the login panel that belongs to an adaptor class, caches it and runs it for an adaptor.
// Both run methods go through sharedLoginPanelInstance, which answers none without a graphical
// application or a panel bundle, so their callers get none or false then, just as when the user
// cancels. A panel once found is kept in the process-wide registry under the adaptor class's name,
// and later calls for that class reuse it.
BX_DEFINE_CLASS(MWLoginPanel, BXObject)

Ref<BXDictionary> MWLoginPanel::runPanelForAdaptor(MWAdaptor*, bool) {
    internal::MWRequestConcreteImplementation(this, "runPanelForAdaptor:validate:", staticClass());
}

namespace {

// Panels are shown only by a graphical application: one whose "BXApplication" class answers a
// shared application.
bool hasGraphicalApplication() {
    BXClass* application = BXClassFromString("BXApplication");
    const BXInvoker* shared = application ? application->classMethodForSelector(BXSelectorFromString("sharedApplication")) : nullptr;
    return shared && (*shared)(nullptr, {});
}

}  // namespace

Ref<MWLoginPanel> MWAdaptor::sharedLoginPanelInstance(BXClass* adaptorClass) {
    if (!adaptorClass || !hasGraphicalApplication()) return nullptr;
    internal::MWAdaptorRegistry& registry = internal::MWAdaptorRegistry::shared();
    Ref<BXString> className = BXStringFromClass(adaptorClass);
    // The unchecked cast relies on what is filed under "loginPanel" having passed the subclass
    // check below.
    if (Ref<BXObject> cached = registry.cachedObject(className, "loginPanel")) return Ref<MWLoginPanel>(static_cast<MWLoginPanel*>(cached.get()));

    BXBundle* adaptorBundle = BXBundle::bundleForClass(adaptorClass);
    Ref<BXString> path = adaptorBundle ? adaptorBundle->pathForResource(BXStr("LoginPanel"), BXStr("bundle")) : nullptr;
    BXBundle* panelBundle = path ? BXBundle::bundleWithPath(path) : nullptr;
    // Nothing is cached on this path, so the next call looks for the bundle again.
    if (!panelBundle) return nullptr;
    BXClass* panelClass = panelBundle->principalClass();
    if (!panelClass || !panelClass->isSubclassOfClass(MWLoginPanel::staticClass()))
        BXException::raise(BXInvalidArgumentException, "login panel bundle \"%@\" of adaptor class \"%@\" has no principal class that is a login panel",
                           path, className);
    Ref<BXObject> made = panelClass->alloc();
    Ref<MWLoginPanel> panel(static_cast<MWLoginPanel*>(made.get())->init());
    registry.cacheObject(className, "loginPanel", panel);
    return panel;
}

Ref<BXDictionary> MWAdaptor::runLoginPanel() {
    Ref<MWLoginPanel> panel = sharedLoginPanelInstance(classObject());
    return panel ? panel->runPanelForAdaptor(this, false) : nullptr;
}

bool MWAdaptor::runLoginPanelAndValidateConnectionDictionary() {
    Ref<MWLoginPanel> panel = sharedLoginPanelInstance(classObject());
    // Success means that a dictionary came back, not that it holds anything: an empty one counts
    // as true.
    return panel && panel->runPanelForAdaptor(this, true);
}
