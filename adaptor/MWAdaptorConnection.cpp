// MWAdaptorConnection.cpp - the connection dictionary of an adaptor and the models it can serve.
//
// The dictionary comes from the model the adaptor is made for, and may be replaced only while
// none of the adaptor's contexts has an open channel, since open channels were connected with
// the old one.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorContext.h"

#include "model/MWModel.h"
#include "plinth/BXException.h"

#include <algorithm>

Ref<MWAdaptor> MWAdaptor::adaptorWithModel(MWModel* model) {
    BXString* name = model ? model->adaptorName() : nullptr;
    if (!name || name->isEmpty())
        BXException::raise(BXInvalidArgumentException, "%s: No adaptor name specified in the model file named %@\n",
                           "adaptorWithModel:", model ? model->name() : nullptr);
    Ref<MWAdaptor> adaptor = adaptorWithName(name);
    if (!adaptor) BXException::raise(BXInvalidArgumentException, "%s: Unable to load the %@ adaptor", "adaptorWithModel:", name);
    adaptor->setConnectionDictionary(model->connectionDictionary());
    if (BXString* path = model->path()) adaptor->setModelDirectory(path->stringByDeletingLastPathComponent());
    return adaptor;
}

void MWAdaptor::setConnectionDictionary(const BXDictionary* dictionary) {
    if (hasOpenChannels())
        BXException::raise(BXInvalidArgumentException,
                           "*** -%s:connection dictionary cannot be set while there are open channels",
                           "setConnectionDictionary:");
    _connectionDictionary = dictionary ? BXDictionary::dictionaryWithDictionary(dictionary) : nullptr;
    // The encoding was worked out from the dictionary being replaced.
    _encoding = 0;
}

bool MWAdaptor::canServiceModel(MWModel* model) const {
    return model && BXEqualObjects(_connectionDictionary, model->connectionDictionary());
}

bool MWAdaptor::hasOpenChannels() const {
    return std::any_of(_contexts.begin(), _contexts.end(),
                       [](const MWAdaptorContext* context) { return context->hasOpenChannels(); });
}

