// MWToolSchema.cpp - `mwtool schema`: print the schema script, or run it against the database.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "sql/MWSQLExpression.h"

#include <iostream>

namespace {

// Generates schema statements for some or all entities of a model and prints or runs them. Entity
// names are resolved first, so an unknown one stops the command before any statement is made. The
// adaptor supplies the expression class that generates the SQL. Without --drop or --create the
// whole script is printed and no channel is opened; otherwise the statements asked for run in one
// transaction.
Ref<BXArray> entitiesNamed(MWModel* model, const std::vector<std::string>& arguments) {
    // The first argument is the model's path, so entity names start at index 1, and a path alone
    // selects every entity.
    if (arguments.size() == 1) return model->entities();
    auto entities = make<BXMutableArray>();
    for (size_t i = 1; i < arguments.size(); ++i) entities->addObject(MWToolEntityNamed(model, arguments[i]));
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
    // Only the parts asked for are generated: --drop alone turns the drop options on and the
    // create options off.
    Ref<BXArray> statements = generator->schemaCreationStatementsForEntities(entities, MWToolSchemaOptions(drop, create));
    Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(opened.model);
    MWToolInTransaction(channel, [&] {
        MWToolProgress progress("schema", statements->count());
        for (MWSQLExpression* statement : BXEach<MWSQLExpression>(statements)) {
            channel->evaluateExpression(statement);
            progress.advance();
        }
    });
    // Reached only after the commit, since a failing statement leaves the transaction as an
    // exception.
    std::cout << "ran " << statements->count() << " schema statements on " << opened.model->name()->utf8() << "\n";
    return 0;
}
