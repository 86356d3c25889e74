// MWToolSchema.cpp - `mwtool schema`: print the schema script, or run it against the database.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "sql/MWSQLExpression.h"

#include <iostream>

namespace {

// The entities named (all of them when none is). An entity without a primary key, which is
// what a "primaryKeyAttributes" naming none of its attributes reads as, is refused: its table
// would have no key and its rows no identity.
Ref<BXArray> entitiesNamed(MWModel* model, const std::vector<std::string>& arguments) {
    Ref<BXArray> entities = model->entities();
    if (arguments.size() > 1) {
        auto named = make<BXMutableArray>();
        for (size_t i = 1; i < arguments.size(); ++i) named->addObject(MWToolEntityNamed(model, arguments[i]));
        entities = named;
    }
    for (MWEntity* entity : BXEach<MWEntity>(entities))
        if (!entity->primaryKeyAttributes())
            throw MWToolUserError("entity " + entity->name()->utf8() + " of model " + model->path()->utf8() +
                                  " has no primary key: its \"primaryKeyAttributes\" name none of its attributes");
    return entities;
}

}  // namespace

int MWToolSchema(const MWToolInvocation& invocation) {
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    Ref<BXArray> entities = entitiesNamed(opened.model, invocation.arguments);
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(opened.model);
    Ref<MWSQLExpression> generator = MWSQLExpression::expressionOfClass(adaptor->expressionClass());
    const bool drop = invocation.has("--drop");
    const bool create = invocation.has("--create");
    if (!drop && !create) {
        std::cout << generator->schemaCreationScriptForEntities(entities, MWToolSchemaOptions(true, true))->utf8();
        return 0;
    }
    Ref<BXArray> statements = generator->schemaCreationStatementsForEntities(entities, MWToolSchemaOptions(drop, create));
    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(opened.model);
    {
        MWAdaptorContext::Transaction transaction(channel->adaptorContext());
        MWToolProgress progress("schema", statements->count());
        for (MWSQLExpression* statement : BXEach<MWSQLExpression>(statements)) {
            channel->evaluateExpression(statement);
            progress.advance();
        }
        transaction.commit();
    }
    std::cout << "ran " << statements->count() << " schema statements on " << opened.model->name()->utf8() << "\n";
    return 0;
}
