// MWToolReverse.cpp - `mwtool reverse`: the model of a database's tables, read from its catalogue.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptorChannel.h"

#include <filesystem>
#include <iostream>

namespace {

// The connection dictionary for a model written to `out`: a relative database file ("databasePath"
// of the SQLite adaptor) is taken from the model's directory, so it is made absolute when the
// new model lands in another directory.
Ref<BXDictionary> connectionDictionaryFor(MWModel* source, BXDictionary* dictionary, const std::string& out) {
    BXString* path = dictionary ? dictionary->stringForKey("databasePath") : nullptr;
    Ref<BXString> sourceDirectory = source->path()->stringByDeletingLastPathComponent();
    Ref<BXString> outDirectory = BXStr(out)->stringByDeletingLastPathComponent();
    if (!path || path->isAbsolutePath() || sourceDirectory->isEqualToString(outDirectory))
        return Ref<BXDictionary>(dictionary);
    auto moved = make<BXMutableDictionary>(*dictionary);
    Ref<BXString> absolute = BXStr(std::filesystem::absolute(sourceDirectory->utf8()).string());
    moved->setObject(absolute->stringByAppendingPathComponent(path->utf8())->stringByStandardizingPath(), "databasePath");
    return moved;
}

}  // namespace

int MWToolReverse(const MWToolInvocation& invocation) {
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    const std::string& out = invocation.arguments[1];
    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(opened.model);
    Ref<MWModel> reversed = channel->describeModelWithTableNames(channel->describeTableNames());
    if (!reversed) throw MWToolUserError("adaptor " + opened.model->adaptorName()->utf8() + " reads no catalogue");
    if (!reversed->adaptorName()) reversed->setAdaptorName(opened.model->adaptorName());
    reversed->setConnectionDictionary(connectionDictionaryFor(
        opened.model, reversed->connectionDictionary() ? reversed->connectionDictionary() : opened.model->connectionDictionary(),
        out));
    try {
        reversed->writeToFile(BXStr(out));
    } catch (const BXException& exception) {
        throw MWToolUserError("cannot write model " + out + ": " + MWToolOneLine(exception.reason()->utf8()));
    }
    Ref<BXArray> names = reversed->entityNames();
    std::cout << "wrote " << reversed->path()->utf8() << " (" << names->count() << " entities)\n";
    return 0;
}
