// MWToolSupport.cpp - opening models and reading entities, qualifiers and orderings for mwtool.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "control/MWFetchSpecification.h"
#include "control/MWNull.h"
#include "control/MWSortOrdering.h"
#include "sql/MWSQLExpression.h"

#include <unistd.h>

#include <iostream>

std::string MWToolOneLine(std::string_view text) {
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r')) part.remove_suffix(1);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        if (!part.empty()) {
            if (!line.empty()) line += "; ";
            line += part;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return line;
}

MWToolModel MWToolOpenModel(const std::string& path) {
    MWToolModel opened;
    try {
        opened.model = MWModel::modelWithContentsOfFile(BXStr(path));
        opened.group = make<MWModelGroup>();
        opened.group->addModel(opened.model);
        // Building every entity now reports a broken entity file here, naming the model.
        opened.model->loadAllModelObjects();
    } catch (const BXException& exception) {
        throw MWToolUserError("cannot read model " + path + ": " + MWToolOneLine(exception.reason()->utf8()));
    }
    return opened;
}

MWEntity* MWToolEntityNamed(MWModel* model, const std::string& name) {
    MWEntity* entity = model->entityNamed(name);
    if (!entity) throw MWToolUserError("no entity \"" + name + "\" in model " + model->path()->utf8());
    return entity;
}

Ref<MWQualifier> MWToolQualifier(const std::string& text) {
    try {
        return MWQualifier::qualifierWithQualifierFormat(text);
    } catch (const BXException& exception) {
        throw MWToolUserError("qualifier \"" + text + "\": " + MWToolOneLine(exception.reason()->utf8()));
    }
}

Ref<BXArray> MWToolSortOrderings(const std::vector<std::string>& sorts, MWEntity* entity) {
    auto orderings = make<BXMutableArray>();
    for (const std::string& sort : sorts) {
        std::string key = sort;
        bool descending = false;
        bool caseInsensitive = false;
        for (size_t colon; (colon = key.rfind(':')) != std::string::npos;) {
            std::string modifier = key.substr(colon + 1);
            if (modifier == "desc") descending = true;
            else if (modifier == "ci") caseInsensitive = true;
            else throw MWToolUserError("sort \"" + sort + "\": \"" + modifier + "\" is neither desc nor ci");
            key.resize(colon);
        }
        if (key.empty()) throw MWToolUserError("sort \"" + sort + "\": no key");
        if (!entity->attributeForPath(BXStr(key)))
            throw MWToolUserError("sort \"" + sort + "\": entity " + entity->name()->utf8() + " has no attribute \"" +
                                  key + "\"");
        orderings->addObject(descending ? MWSortOrdering::descendingByKey(key, caseInsensitive)
                                        : MWSortOrdering::ascendingByKey(key, caseInsensitive));
    }
    return orderings;
}

Ref<MWFetchSpecification> MWToolFetchSpecification(const MWToolInvocation& invocation, MWEntity* entity) {
    Ref<MWQualifier> qualifier = invocation.arguments.size() > 2 ? MWToolQualifier(invocation.arguments[2]) : nullptr;
    Ref<BXArray> orderings = MWToolSortOrderings(invocation.values("--sort"), entity);
    return MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, orderings);
}

Ref<MWSQLExpression> MWToolSelectExpression(MWFetchSpecification* fetch, MWEntity* entity, bool lock) {
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(entity->model());
    try {
        return MWSQLExpression::selectStatementForAttributes(entity->attributesToFetch(), lock, fetch, entity,
                                                             adaptor->expressionClass());
    } catch (const BXException& exception) {
        if (!fetch->qualifier()) throw;
        throw MWToolUserError("qualifier \"" + fetch->qualifier()->description()->utf8() + "\" for entity " +
                              entity->name()->utf8() + ": " + MWToolOneLine(exception.reason()->utf8()));
    }
}

std::string MWToolBindingsText(MWSQLExpression* expression) {
    std::string text;
    for (BXDictionary* binding : BXEach<BXDictionary>(expression->bindVariableDictionaries())) {
        BXObject* placeholder = binding->objectForKey(MWBindVariablePlaceHolderKey);
        BXObject* name = binding->objectForKey(MWBindVariableNameKey);
        text += "  " + MWToolValueText(placeholder) + " " + MWToolValueText(name) + " = " +
                MWToolValueText(binding->objectForKey(MWBindVariableValueKey)) + "\n";
    }
    return text;
}

Ref<BXDictionary> MWToolSchemaOptions(bool drop, bool create) {
    auto yesOrNo = [](bool flag) { return BXStr(flag ? "Y" : "N"); };
    auto options = make<BXMutableDictionary>();
    options->setObject(yesOrNo(drop), "dropPrimaryKeySupport");
    options->setObject(yesOrNo(drop), "dropTables");
    options->setObject(yesOrNo(create), "createTables");
    options->setObject(yesOrNo(create), "createPrimaryKeySupport");
    options->setObject(yesOrNo(create), "primaryKeyConstraints");
    return options;
}

void MWToolInTransaction(MWAdaptorChannel* channel, const std::function<void()>& work) {
    MWAdaptorContext* context = channel->adaptorContext();
    context->beginTransaction();
    try {
        work();
        context->commitTransaction();
    } catch (...) {
        context->rollbackTransaction();
        throw;
    }
}

std::string MWToolValueText(BXObject* value) {
    if (!value || value == MWNull::null()) return "NULL";
    if (auto string = BXCast<BXString>(value)) return string->utf8();
    return value->description()->utf8();
}

MWToolProgress::MWToolProgress(std::string label, size_t total)
    : _label(std::move(label)), _total(total), _enabled(::isatty(STDERR_FILENO) == 1) {}

MWToolProgress::~MWToolProgress() {
    if (_enabled && _shown > 0) std::cerr << "\r\033[K" << std::flush;
}

void MWToolProgress::advance(size_t by) {
    _done += by;
    if (!_enabled) return;
    // About a hundred updates over the whole run, and each of the first few.
    size_t step = _total > 100 ? _total / 100 : 1;
    if (_done - _shown < step && _done != _total) return;
    _shown = _done;
    std::cerr << "\r" << _label << ": " << _done;
    if (_total) std::cerr << "/" << _total;
    std::cerr << std::flush;
}
