// MWLoginPanel.h - the abstract panel that asks the user for an adaptor's connection settings.
//
// A concrete adaptor may carry a panel: a bundle "LoginPanel.bundle" among the resources of the
// adaptor's bundle, whose principal class is a subclass of this one. The adaptor class loads it
// once, and only in a graphical application (`MWAdaptor::sharedLoginPanelInstance`); database
// contexts run it when a channel cannot be opened with the model's settings.
#ifndef ADAPTOR_MWLOGINPANEL_H
#define ADAPTOR_MWLOGINPANEL_H

#include "access/MWAccessExport.h"
#include "plinth/BXDictionary.h"

class MWAdaptor;

class MWACCESS_EXPORT MWLoginPanel : public BXObject {
    BX_CLASS(MWLoginPanel, BXObject)

    MWLoginPanel() = default;
    MWLoginPanel* init() { return this; }

    // Must implement: the connection dictionary the user entered, or none when the user
    // cancelled. With `validate` the panel checks the entered values against the adaptor first.
    virtual Ref<BXDictionary> runPanelForAdaptor(MWAdaptor* adaptor, bool validate);
};

#endif
