// RecordingLoginPanel.cpp - the login panel of the recording adaptor, "LoginPanel.bundle" in its resources.
//
// Shows nothing: it answers the connection dictionary a user would have entered, saying which
// adaptor it ran for and whether it was asked to validate.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWLoginPanel.h"
#include "plinth/Plinth.h"

namespace {

class RecordingLoginPanel : public MWLoginPanel {
    BX_CLASS(RecordingLoginPanel, MWLoginPanel)

    Ref<BXDictionary> runPanelForAdaptor(MWAdaptor* adaptor, bool validate) override {
        return BXDictionary::dictionaryWithPairs(
            {{BXStr("adaptor"), adaptor->name()}, {BXStr("validated"), BXStr(validate ? "YES" : "NO")}});
    }
};

}  // namespace

BX_DEFINE_CLASS(RecordingLoginPanel, MWLoginPanel)

// The bundle's one registration function, run once when it loads.
__attribute__((constructor)) static void RecordingLoginPanelLoad() { RecordingLoginPanel::staticClass(); }
