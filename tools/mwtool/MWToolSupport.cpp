// MWToolSupport.cpp - opening models and reading entities, qualifiers and orderings for mwtool.
#include "MWToolSupport.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "control/MWFetchSpecification.h"
#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "sql/MWSQLExpression.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

// Flattens a message of several lines for a one-line error: each line is trimmed, empty ones are
// dropped and the rest are joined with "; ". For example "bad key\n\n  near x\n" becomes "bad key;
// near x".
std::string MWToolOneLine(std::string_view text) {
    std::string line;
    size_t start = 0;
    // start may equal the size after a trailing newline; substr accepts that position and yields
    // an empty part, which is skipped. The search then finds no newline and the loop ends.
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

// Makes text printable inside double quotes. Bytes outside printable ASCII are escaped one at a
// time, so a two-byte UTF-8 character becomes two \x groups, such as \xc3\xa9.
std::string MWToolEscaped(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (char c : text) {
        // Where char is signed, a byte such as 0xc3 is negative, and shifting it directly would
        // give a negative index into hex.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            default:
                if (byte >= 0x20 && byte < 0x7f) {
                    escaped += c;
                } else {
                    escaped += "\\x";
                    escaped += hex[byte >> 4];
                    escaped += hex[byte & 0xf];
                }
        }
    }
    return escaped;
}

// Returns the model together with the group it was added to. Failures in reading the file and in
// building its entities both come out as one MWToolUserError that names the path.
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

// Throws instead of returning null, so callers use the result untested. The result is a plain
// pointer that holds no reference of its own; the commands keep the opened model in a local
// variable while they use it.
MWEntity* MWToolEntityNamed(MWModel* model, const std::string& name) {
    MWEntity* entity = model->entityNamed(name);
    if (!entity) throw MWToolUserError("no entity \"" + name + "\" in model " + model->path()->utf8());
    return entity;
}

namespace {

// The qualifier checked against the entity and with its dates read: every key must reach an
// attribute of the entity (checked here so that the error names the key and the entity), and
// each quoted text compared with a date attribute is read by MWToolDateFromText; text that reads
// as no date stays text, for the adaptor to refuse by name.
Ref<MWQualifier> resolvedForEntity(MWQualifier* qualifier, MWEntity* entity, const std::string& text) {
    auto requireAttribute = [&](BXString* key) {
        MWAttribute* attribute = entity->attributeForPath(key);
        if (!attribute)
            throw MWToolUserError("qualifier \"" + text + "\": entity " + entity->name()->utf8() +
                                  " has no attribute \"" + key->utf8() + "\"");
        return attribute;
    };
    // Calls resolvedForEntity on each member, so nested conditions are handled to any depth. The
    // results go into a new array and the parsed one is left as it was.
    auto each = [&](BXArray* members) {
        auto converted = make<BXMutableArray>();
        for (MWQualifier* member : BXEach<MWQualifier>(members))
            converted->addObject(resolvedForEntity(member, entity, text));
        return converted;
    };
    if (auto keyValue = BXCast<MWKeyValueQualifier>(qualifier)) {
        MWAttribute* attribute = requireAttribute(keyValue->key());
        // Only a string compared with a date attribute needs converting. Other pairs are returned
        // unchanged once the key has been checked.
        auto value = BXCast<BXString>(keyValue->value());
        if (!value || attribute->adaptorValueType() != MWAdaptorDateType) return Ref<MWQualifier>(qualifier);
        Ref<BXCalendarDate> date = MWToolDateFromText(value->utf8());
        if (!date) return Ref<MWQualifier>(qualifier);
        // The key and selector are kept and only the value changes: a comparison with "2024-03-01"
        // becomes the same comparison with a calendar date.
        return MWKeyValueQualifier::qualifierWithKey(keyValue->key()->utf8(), keyValue->selector(), date);
    }
    // Both sides are keys, so there are two names to check and no text to convert.
    if (auto comparison = BXCast<MWKeyComparisonQualifier>(qualifier)) {
        requireAttribute(comparison->leftKey());
        requireAttribute(comparison->rightKey());
        return Ref<MWQualifier>(qualifier);
    }
    // The compound kinds are rebuilt around their resolved members, because a date replaced deep
    // inside yields a new qualifier object.
    if (auto conjunction = BXCast<MWAndQualifier>(qualifier))
        return MWAndQualifier::qualifierWithQualifierArray(each(conjunction->qualifiers()));
    if (auto disjunction = BXCast<MWOrQualifier>(qualifier))
        return MWOrQualifier::qualifierWithQualifierArray(each(disjunction->qualifiers()));
    if (auto negation = BXCast<MWNotQualifier>(qualifier))
        return MWNotQualifier::qualifierWithQualifier(resolvedForEntity(negation->qualifier(), entity, text));
    return Ref<MWQualifier>(qualifier);
}

}  // namespace

// Parsing comes first, then the check against the entity; errors from either step quote the whole
// text. A null from the parser is passed on as null, meaning no qualifier.
Ref<MWQualifier> MWToolQualifier(const std::string& text, MWEntity* entity) {
    Ref<MWQualifier> qualifier;
    try {
        qualifier = MWQualifier::qualifierWithQualifierFormat(text);
    } catch (const BXException& exception) {
        throw MWToolUserError("qualifier \"" + text + "\": " + MWToolOneLine(exception.reason()->utf8()));
    }
    return qualifier ? resolvedForEntity(qualifier, entity, text) : nullptr;
}

Ref<BXArray> MWToolSortOrderings(const std::vector<std::string>& sorts, MWEntity* entity) {
    auto orderings = make<BXMutableArray>();
    for (const std::string& sort : sorts) {
        std::string key = sort;
        bool descending = false;
        bool caseInsensitive = false;
        // Modifiers are peeled off from the right until no colon is left, so their order does not
        // matter: "name:ci:desc" loses "desc", then "ci", and leaves "name". "name:" has an empty
        // modifier and is refused.
        for (size_t colon; (colon = key.rfind(':')) != std::string::npos;) {
            std::string modifier = key.substr(colon + 1);
            if (modifier == "desc") descending = true;
            else if (modifier == "ci") caseInsensitive = true;
            else throw MWToolUserError("sort \"" + sort + "\": \"" + modifier + "\" is neither desc nor ci");
            key.resize(colon);
        }
        // Reached with an empty key for an empty sort or for one that is only modifiers, such as
        // ":desc".
        if (key.empty()) throw MWToolUserError("sort \"" + sort + "\": no key");
        if (!entity->attributeForPath(BXStr(key)))
            throw MWToolUserError("sort \"" + sort + "\": entity " + entity->name()->utf8() + " has no attribute \"" +
                                  key + "\"");
        // Orderings are added in the order the sorts were given.
        orderings->addObject(descending ? MWSortOrdering::descendingByKey(key, caseInsensitive)
                                        : MWSortOrdering::ascendingByKey(key, caseInsensitive));
    }
    return orderings;
}

// Arguments 0 and 1 are the model and the entity, so a qualifier is present only when there are
// more than two. Without one, the specification gets a null qualifier.
Ref<MWFetchSpecification> MWToolFetchSpecification(const MWToolInvocation& invocation, MWEntity* entity) {
    Ref<MWQualifier> qualifier =
        invocation.arguments.size() > 2 ? MWToolQualifier(invocation.arguments[2], entity) : nullptr;
    Ref<BXArray> orderings = MWToolSortOrderings(invocation.values("--sort"), entity);
    return MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, orderings);
}

// Builds the select statement without opening a channel. It asks for the same attributesToFetch as
// MWToolFetch, and the expression class of the model's adaptor decides the SQL written.
Ref<MWSQLExpression> MWToolSelectExpression(MWFetchSpecification* fetch, MWEntity* entity, bool lock) {
    Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithModel(entity->model());
    return MWSQLExpression::selectStatementForAttributes(entity->attributesToFetch(), lock, fetch, entity,
                                                         adaptor->expressionClass());
}

// Gives one indented line per binding, with its placeholder, name and value, in the order of the
// statement's binding list. A null value shows as NULL, and a statement without bindings gives an
// empty string.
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

// Each flag drives its whole group of options, written as "Y" or "N", so tables and primary key
// support are dropped or created together. Passing true and false sets both drop options to "Y"
// and the three create options to "N".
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

namespace {

// Further layouts that MWToolDateFromText tries after the default one.
constexpr std::string_view dayFormat = "%Y-%m-%d";
constexpr std::string_view fractionFormat = "%Y-%m-%d %H:%M:%S.%F %z";

// The date as dates print, with the fraction of its second (microseconds, trailing zeros
// dropped) between the seconds and the zone when it is not 0.
std::string dateText(BXDate* date) {
    // A date that is already a calendar date is used as it is; a plain date is turned into one
    // first, since only that class formats by pattern here.
    Ref<BXCalendarDate> calendar(BXCast<BXCalendarDate>(date));
    if (!calendar) calendar = date->dateWithCalendarFormat(nullptr, nullptr);
    long long fraction = date->microsecondsSinceReferenceDate() % BXDate::MicrosecondsPerSecond;
    // The remainder takes the sign of the dividend, so dates before the reference date can give a
    // negative one. A quarter second before it gives -250000, which becomes 750000, the fraction
    // counted forward from the start of its second.
    if (fraction < 0) fraction += BXDate::MicrosecondsPerSecond;
    if (fraction == 0) return calendar->descriptionWithCalendarFormat(BXCalendarDate::defaultCalendarFormat())->utf8();
    // Adding a full second keeps the leading zeros: 50000 becomes 1050000, cutting the first digit
    // leaves "050000", and dropping trailing zeros gives "05". Since the fraction is not 0 here, a
    // nonzero digit always stops that loop.
    std::string digits = std::to_string(BXDate::MicrosecondsPerSecond + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    return calendar->descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S")->utf8() + "." + digits + " " +
           calendar->descriptionWithCalendarFormat("%z")->utf8();
}

}  // namespace

// The null test comes first because the later branches call methods on the value. Strings are
// returned unquoted, so a string holding "NULL" looks the same as a missing value.
std::string MWToolValueText(BXObject* value) {
    if (!value || value == MWNull::null()) return "NULL";
    if (auto string = BXCast<BXString>(value)) return string->utf8();
    if (auto date = BXCast<BXDate>(value)) return dateText(date);
    return value->description()->utf8();
}

// Tries the default layout, then the one with a fraction, then the bare day, and returns the first
// that reads. Null means none did; both callers in the tool then keep the text as a string.
Ref<BXCalendarDate> MWToolDateFromText(const std::string& text) {
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithString(BXStr(text));
    if (!date) date = BXCalendarDate::dateWithString(text, fractionFormat);
    if (!date) date = BXCalendarDate::dateWithString(text, dayFormat);
    return date;
}

// Progress is drawn only when standard error is a terminal, so redirected output gets no control
// sequences. A total of 0 means the total is unknown.
MWToolProgress::MWToolProgress(std::string label, size_t total)
    : _label(std::move(label)), _total(total), _enabled(::isatty(STDERR_FILENO) == 1) {}

MWToolProgress::~MWToolProgress() {
    // The carriage return goes to the start of the line and the escape sequence clears it to the
    // end, so later output starts on an empty line. Nothing is sent if no progress was drawn.
    if (_enabled && _shown > 0) std::cerr << "\r\033[K" << std::flush;
}

void MWToolProgress::advance(size_t by) {
    _done += by;
    if (!_enabled) return;
    // Ten updates a second at most, and the last one.
    auto now = std::chrono::steady_clock::now();
    // The first call draws at once because _shown is still 0. Later calls within 100 ms are
    // skipped unless the count has reached the total; with a total of 0 that exception never
    // applies, so the last count drawn can lag behind _done.
    if (_shown > 0 && now - _lastShown < std::chrono::milliseconds(100) && _done != _total) return;
    _shown = _done;
    _lastShown = now;
    // Overwrites the previous text in place. The count only grows, so the new text is never
    // shorter and leaves no old characters behind.
    std::cerr << "\r" << _label << ": " << _done;
    if (_total) std::cerr << "/" << _total;
    std::cerr << std::flush;
}
