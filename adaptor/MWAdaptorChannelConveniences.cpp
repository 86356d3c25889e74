// MWAdaptorChannelConveniences.cpp - opening a channel for a model and fetching rows in one call.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "control/MWFetchSpecification.h"
#include "model/MWEntity.h"
#include "plinth/BXException.h"

// Goes from a model to an open channel, and from an entity and qualifier to an array of rows. A
// channel holds its context and the context its adaptor, so the returned channel alone keeps the
// whole chain alive.
Ref<MWAdaptorChannel> MWAdaptorChannel::openChannelForModel(MWModel* model) {
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(model);
    Ref<MWAdaptorContext> context = adaptor->createAdaptorContext();
    Ref<MWAdaptorChannel> channel = context->createAdaptorChannel();
    channel->openChannel();
    return channel;
}

Ref<BXArray> MWAdaptorChannel::fetchRows(MWEntity* entity, MWQualifier* qualifier, BXArray* sortOrderings,
                                         unsigned limit) {
    if (!entity) BXException::raise(BXInvalidArgumentException, "%s: invalid (nil) entity\n", "fetchRows:qualifier:sortOrderings:limit:");
    Ref<MWFetchSpecification> fetch =
        MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, sortOrderings);
    selectAttributes(entity->attributesToFetch(), fetch, false, entity);
    auto rows = make<BXMutableArray>();
    while (Ref<BXMutableDictionary> row = fetchRowWithZone()) {
        rows->addObject(row);
        // A limit of 0 fetches until the rows run out. With limit 2 and five matching rows, the
        // second row ends the loop, and the select is cancelled because its end was not reached.
        if (limit != 0 && rows->count() == limit) {
            cancelFetch();
            break;
        }
    }
    return rows;
}
