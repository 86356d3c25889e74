// MWToolReverse.cpp - `mwtool reverse`: the model of a database's tables, read from its catalogue.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptorChannel.h"

#include <iostream>

int MWToolReverse(const MWToolInvocation& invocation) {
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    const std::string& out = invocation.arguments[1];
    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(opened.model);
    Ref<MWModel> reversed = channel->describeModelWithTableNames(channel->describeTableNames());
    if (!reversed) throw MWToolUserError("adaptor " + opened.model->adaptorName()->utf8() + " reads no catalogue");
    if (!reversed->adaptorName()) reversed->setAdaptorName(opened.model->adaptorName());
    if (!reversed->connectionDictionary()) reversed->setConnectionDictionary(opened.model->connectionDictionary());
    try {
        reversed->writeToFile(BXStr(out));
    } catch (const BXException& exception) {
        throw MWToolUserError("cannot write model " + out + ": " + MWToolOneLine(exception.reason()->utf8()));
    }
    Ref<BXArray> names = reversed->entityNames();
    std::cout << "wrote " << reversed->path()->utf8() << " (" << names->count() << " entities)\n";
    return 0;
}
