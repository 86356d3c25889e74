// MWToolDescribe.cpp - `mwtool describe`: a model's table of contents, an entity, or a project.
#include "MWToolSupport.h"

#include "plinth/BXPropertyListWriter.h"

#include <iostream>

namespace {

// The project file and, for each model of the project's model group, its name, path, adaptor
// and entity names: one property list, so that it reads back.
int describeProject(const std::string& directory) {
    // A project that cannot be opened comes back as null here and not as an exception, so it gets
    // its own message apart from the catch below.
    Ref<MWDevProject> project = MWDevProject::projectWithDirectory(BXStr(directory));
    if (!project) throw MWToolUserError("no readable project file TG.project in " + directory);
    Ref<MWModelGroup> group;
    try {
        group = MWModelGroup::newGroupForProject(project);
    } catch (const BXException& exception) {
        throw MWToolUserError("cannot read the models of project " + directory + ": " +
                              MWToolOneLine(exception.reason()->utf8()));
    }
    auto models = make<BXMutableArray>();
    // Each model gets a summary of its own, and the entities are listed by name alone; their
    // definitions come from the entity form of the command.
    for (MWModel* model : BXEach<MWModel>(group->models())) {
        auto summary = make<BXMutableDictionary>();
        summary->setObject(model->name(), "name");
        summary->setObject(model->path(), "path");
        // A model may have no adaptor name, and then the key is left out of its summary.
        if (model->adaptorName()) summary->setObject(model->adaptorName(), "adaptorName");
        summary->setObject(model->entityNames(), "entities");
        models->addObject(summary);
    }
    auto description = make<BXMutableDictionary>();
    description->setObject(project->dictionary(), "project");
    description->setObject(models, "models");
    std::cout << BXPropertyListText(description) << "\n";
    return 0;
}

}  // namespace

// The project form is settled first and takes no positional arguments. Otherwise args[0] is the
// model's path and args[1], when given, names an entity or a stored procedure. Each form prints
// one property list and returns 0, while failures leave as exceptions.
int MWToolDescribe(const MWToolInvocation& invocation) {
    const std::vector<std::string>& args = invocation.arguments;
    if (invocation.has("--project")) {
        if (!args.empty()) throw MWToolUsageError("--project takes no model (see mwtool describe --help)");
        return describeProject(invocation.values("--project").front());
    }
    if (args.empty()) throw MWToolUsageError("missing arguments (see mwtool describe --help)");
    MWToolModel opened = MWToolOpenModel(args[0]);
    auto plist = make<BXMutableDictionary>();
    // A path alone asks for the table of contents. With a name, entities come before stored
    // procedures, so a name that both share describes the entity.
    if (args.size() == 1) {
        opened.model->encodeTableOfContentsIntoPropertyList(plist);
    } else if (!opened.model->entityNamed(args[1]) && opened.model->storedProcedureNamed(args[1])) {
        opened.model->storedProcedureNamed(args[1])->encodeIntoPropertyList(plist);
    } else {
        // A name that is neither entity nor stored procedure also ends up here, and the lookup
        // throws the user error that quotes it.
        MWToolEntityNamed(opened.model, args[1])->encodeIntoPropertyList(plist);
    }
    std::cout << BXPropertyListText(plist) << "\n";
    return 0;
}
