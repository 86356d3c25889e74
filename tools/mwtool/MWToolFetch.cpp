// MWToolFetch.cpp - `mwtool fetch`: run a fetch and print its rows.
#include "MWToolRows.h"
#include "MWToolSupport.h"

#include "adaptor/MWAdaptorChannel.h"
#include "control/MWFetchSpecification.h"

#include <cstdlib>
#include <iostream>

namespace {

// Zero stands for "no limit" in the caller, so it is returned when the option is absent and
// refused when it is typed.
unsigned limitOption(const MWToolInvocation& invocation) {
    if (!invocation.has("--limit")) return 0;
    const std::string& text = invocation.values("--limit").front();
    char* end = nullptr;
    unsigned long limit = std::strtoul(text.c_str(), &end, 10);
    // strtoul stops at the first character it cannot use, so "12x" leaves end on 'x' and is
    // refused. Empty text leaves end on the terminator and needs its own test, and a leading minus
    // would be negated into a large unsigned value instead of failing.
    if (text.empty() || *end != '\0' || text[0] == '-' || limit == 0 || limit > UINT32_MAX)
        throw MWToolUserError("limit \"" + text + "\" is not a positive number");
    return static_cast<unsigned>(limit);
}

}  // namespace

int MWToolFetch(const MWToolInvocation& invocation) {
    std::string format = invocation.has("--format") ? invocation.values("--format").front() : "table";
    if (format != "table" && format != "plist")
        throw MWToolUsageError("format \"" + format + "\" is neither table nor plist (see mwtool fetch --help)");
    unsigned limit = limitOption(invocation);
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    MWEntity* entity = MWToolEntityNamed(opened.model, invocation.arguments[1]);
    Ref<MWFetchSpecification> fetch = MWToolFetchSpecification(invocation, entity);
    fetch->setFetchLimit(limit);

    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(opened.model);
    channel->selectAttributes(entity->attributesToFetch(), fetch, false, entity);
    auto rows = make<BXMutableArray>();
    {
        // The limit doubles as the progress total, and 0 shows a bare count. The block ends before
        // printing starts, so the progress line is erased before rows appear.
        MWToolProgress progress("fetched rows", limit);
        while (Ref<BXMutableDictionary> row = channel->fetchRowWithZone()) {
            rows->addObject(row);
            progress.advance();
            // Tested after the row is added: with a limit of 3 the third row is kept and no fourth
            // is asked for.
            if (limit != 0 && rows->count() == limit) {
                channel->cancelFetch();
                break;
            }
        }
    }
    Ref<BXArray> columns = MWToolColumnNames(entity);
    if (format == "table") MWToolPrintTable(std::cout, rows, columns);
    else MWToolPrintPropertyLists(std::cout, rows, columns);
    return 0;
}
