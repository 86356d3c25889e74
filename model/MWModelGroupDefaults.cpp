// MWModelGroupDefaults.cpp - the process's default and global model groups, and the group of a coordinator.
//
// The class side of MWModelGroup keeps three things for the rest of the process: the class
// delegate (held weakly), the default group stored by `setDefaultGroup`, and the global group,
// built once from the model directories of the loaded bundles. All three are read and changed
// under the model lock (internal/MWModelLock.h), so any thread may use them at any time. The
// coordinator operations keep
// a coordinator's group in its user info, since the control layer knows nothing of models.
#include "model/MWModelGroup.h"

#include "model/MWModel.h"
#include "model/internal/MWModelLock.h"

#include "control/MWObjectStoreCoordinator.h"
#include "plinth/BXBundle.h"
#include "plinth/BXDeferredReleasePool.h"
#include "plinth/BXDictionary.h"

#include <algorithm>
#include <vector>

namespace {

struct ClassState {
    BXWeak<BXObject> delegate;
    Ref<MWModelGroup> defaultGroup;
    Ref<MWModelGroup> globalGroup;
};

ClassState& classState() {
    static ClassState* const state = new ClassState;  // lives until the process ends
    return *state;
}

}  // namespace

Ref<BXObject> MWModelGroup::classDelegate() {
    internal::MWModelLocked locked;
    return classState().delegate.load();
}

void MWModelGroup::setClassDelegate(BXObject* delegate) {
    internal::MWModelLocked locked;
    classState().delegate = delegate;
}

Ref<MWModelGroup> MWModelGroup::defaultGroup() {
    // The delegate is asked without the lock held: it may do anything, such as reading models.
    BXSelector ask = BXSelectorFromString("defaultModelGroup");
    if (Ref<BXObject> delegate = classDelegate(); delegate && delegate->respondsToSelector(ask)) {
        // The delegate keeps what it answers; the answer is not stored here.
        Ref<BXObject> answer = delegate->performSelector(ask);
        if (auto group = BXCast<MWModelGroup>(answer)) return Ref<MWModelGroup>(group);
    }
    internal::MWModelLocked locked;
    ClassState& state = classState();
    if (!state.defaultGroup) state.defaultGroup = globalModelGroup();
    return state.defaultGroup;
}

void MWModelGroup::setDefaultGroup(MWModelGroup* group) {
    internal::MWModelLocked locked;
    ClassState& state = classState();
    if (group == state.defaultGroup) return;
    // Other threads hold counts of their own on what `defaultGroup` answered them; this thread
    // may still be using the old group through a plain pointer until its pool ends.
    BXDeferRelease(state.defaultGroup.get());
    state.defaultGroup = group;
}

MWModelGroup* MWModelGroup::globalModelGroup() {
    // Built once, under the model lock, so that two threads asking first do not both build it.
    internal::MWModelLocked locked;
    ClassState& state = classState();
    if (!state.globalGroup) state.globalGroup = modelGroupForLoadedBundles();
    return state.globalGroup;
}

Ref<MWModelGroup> MWModelGroup::modelGroupForLoadedBundles() {
    // Asking registers this library's own bundle among the loaded ones.
    BXBundle::bundleForClass(MWModelGroup::staticClass());
    Ref<MWModelGroup> group = make<MWModelGroup>();
    // Each bundle once, then each model directory once: two bundles may share resources.
    Ref<BXArray> loaded = BXBundle::loadedBundles();
    std::vector<BXBundle*> bundles;
    for (const auto& element : *loaded) {
        auto bundle = static_cast<BXBundle*>(element.get());
        if (std::find(bundles.begin(), bundles.end(), bundle) == bundles.end()) bundles.push_back(bundle);
    }
    std::vector<Ref<BXString>> paths;
    Ref<BXString> type = BXStr("mwmodeld");
    for (auto bundle = bundles.rbegin(); bundle != bundles.rend(); ++bundle) {
        Ref<BXArray> found = (*bundle)->pathsForResourcesOfType(type, nullptr);
        for (const auto& element : *found) {
            auto path = static_cast<BXString*>(element.get());
            bool known = false;
            for (const auto& seen : paths) known = known || seen->isEqualToString(path->view());
            if (!known) paths.emplace_back(path);
        }
    }
    for (const auto& path : paths) group->addModelWithFile(path);
    return group;
}

// --- The group of a coordinator --------------------------------------------------------------

void setModelGroup(MWObjectStoreCoordinator* coordinator, MWModelGroup* group) {
    if (!coordinator) return;
    BXDictionary* userInfo = coordinator->userInfo();
    auto copy = userInfo ? make<BXMutableDictionary>(*userInfo) : make<BXMutableDictionary>();
    if (group) copy->setObject(group, "MWModelGroup");
    else copy->removeObjectForKey("MWModelGroup");
    coordinator->setUserInfo(copy);
}

Ref<MWModelGroup> modelGroup(MWObjectStoreCoordinator* coordinator) {
    if (!coordinator) return nullptr;
    BXDictionary* userInfo = coordinator->userInfo();
    if (auto group = BXCast<MWModelGroup>(userInfo ? userInfo->objectForKey("MWModelGroup") : nullptr))
        return Ref<MWModelGroup>(group);
    Ref<MWModelGroup> group = MWModelGroup::defaultGroup();
    setModelGroup(coordinator, group);
    return group;
}
