// MWSQLExpressionNames.cpp - columns, table names, aliases, joins and orderings of a statement.
//
// Every relationship path a statement touches gets a table alias: the path is first flattened
// (flattened relationships replaced by their definitions), then each prefix of it without an
// alias gets the next one, so "a.b" used first gives "t1" to a and "t2" to a.b. Columns of the
// root entity are "t0.COLUMN"; columns reached through a path use the path's alias. The join
// conditions of the aliased paths are added once all columns are known (`joinExpression`).
#include "sql/MWSQLExpression.h"

#include "sql/MWQualifierSQLGeneration.h"
#include "sql/internal/MWQualifierKeyPrefix.h"
#include "sql/internal/MWSQLEntityNames.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "model/MWJoin.h"
#include "model/MWRelationship.h"

#include "control/MWQualifier.h"
#include "control/MWRelationshipPath.h"
#include "control/MWSortOrdering.h"
#include "plinth/BXException.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXUserDefaults.h"

#include <atomic>

namespace {

// The process-wide quoting switch: -1 until the user default has been read.
std::atomic<int> quotesExternalNames{-1};

// Letters, digits and "_", not starting with a digit: a name every SQL dialect reads as itself.
bool isPlainIdentifier(std::string_view name) {
    // An empty name counts as not plain, so an empty part, such as the middle of "a..b", is
    // written as a pair of quotes and does not vanish from the SQL.
    if (name.empty()) return false;
    if (name.front() >= '0' && name.front() <= '9') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Every dot-separated part a plain identifier.
bool isPlainDottedName(std::string_view name) {
    for (size_t start = 0;;) {
        size_t dot = name.find('.', start);
        // With no dot left, `substr` gets npos as its count and takes the rest of the name, so the
        // last part is checked by the same line as the others.
        if (!isPlainIdentifier(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Writes the part between quotes and doubles each quote found inside it: with a double quote as
// quote, a"b becomes "a""b". The quote must not be empty: `find` would then match at `at` itself
// and the loop would not move forward.
void appendQuoted(std::string& out, std::string_view part, std::string_view quote) {
    out += quote;
    for (size_t at = 0; at < part.size();) {
        size_t next = part.find(quote, at);
        if (next == std::string_view::npos) {
            out += part.substr(at);
            break;
        }
        out += part.substr(at, next - at);
        out += quote;
        out += quote;
        at = next + quote.size();
    }
    out += quote;
}

// Splits a dotted path without making strings.
template <class Visit>
void forEachComponent(std::string_view path, Visit visit) {
    // An empty path still gives one visit, with an empty component, and a trailing dot gives an
    // empty last one. The visitor cannot end the walk early, so one that is finished has to ignore
    // the remaining calls itself.
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        visit(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return;
        start = dot + 1;
    }
}

// The alias text "t" followed by a number.
Ref<BXString> aliasNumbered(size_t number) { return BXStr("t" + std::to_string(number)); }

}  // namespace

// --- Quoting -----------------------------------------------------------------------------------------

bool MWSQLExpression::useQuotedExternalNames() {
    // The user default is read on the first call that finds the switch at -1; later calls only
    // load the atomic.
    int state = quotesExternalNames.load(std::memory_order_acquire);
    if (state < 0) {
        state = BXUserDefaults::standardUserDefaults()->boolForKey("MWAdaptorQuotesExternalNames") ? 1 : 0;
        int unread = -1;
        // The value read is stored only if the switch is still -1. When another thread has called
        // `setUseQuotedExternalNames` in the meantime, its choice stays, and the load that follows
        // returns that choice instead of the default.
        quotesExternalNames.compare_exchange_strong(unread, state, std::memory_order_acq_rel);
        state = quotesExternalNames.load(std::memory_order_acquire);
    }
    return state == 1;
}

// A call made before the first read of the switch settles it, and the user default is then not
// consulted. Statements already rendered keep their text; `namesOf` compares the switch with its
// kept names and asks for others when they differ.
void MWSQLExpression::setUseQuotedExternalNames(bool flag) {
    quotesExternalNames.store(flag ? 1 : 0, std::memory_order_release);
}

Ref<BXString> MWSQLExpression::externalNameQuoteCharacter() { return BXStr(useQuotedExternalNames() ? "\"" : ""); }

// Quotes part by part, so the dots stay separators. With the switch on, app.orders becomes
// "app"."orders"; with it off, app.order items becomes app."order items", since only the second
// part needs quotes. A null name gives null.
Ref<BXString> MWSQLExpression::sqlStringForSchemaObjectName(BXString* name) {
    if (!name) return nullptr;
    bool quoteAll = useQuotedExternalNames();
    std::string_view text = name->view();
    // The usual case returns the caller's own string object and builds no new text.
    if (!quoteAll && isPlainDottedName(text)) return Ref<BXString>(name);
    // `quoteText` has to stay alive while `quote` is used, because `quote` is a view into it. A
    // null or empty quote character is replaced by a double quote, which also keeps `appendQuoted`
    // from being given an empty quote.
    Ref<BXString> quoteText = quoteAll ? externalNameQuoteCharacter() : nullptr;
    std::string_view quote = quoteText && !quoteText->isEmpty() ? quoteText->view() : std::string_view("\"");
    std::string out;
    out.reserve(text.size() + 8);
    bool first = true;
    forEachComponent(text, [&](std::string_view part) {
        if (!first) out += '.';
        first = false;
        if (quoteAll || !isPlainIdentifier(part))
            appendQuoted(out, part, quote);
        else
            out += part;
    });
    return make<BXString>(std::move(out));
}

// --- Tables and aliases ------------------------------------------------------------------------------

namespace {

// The table of an entity a statement names; an entity without one would leave a hole in the SQL.
BXString* requireTable(MWEntity* entity, BXString* path) {
    // `path` serves only the message for a null entity, so callers that hold an entity pass null
    // for it.
    BXString* table = entity ? entity->externalName() : nullptr;
    if (!table || table->isEmpty()) {
        if (!entity)
            BXException::raise(BXInternalInconsistencyException, "relationship path \"%@\" leads to no entity", path);
        BXException::raise(BXInternalInconsistencyException,
                           "entity \"%@\" has no external name, so a statement cannot name its table",
                           entity->name());
    }
    return table;
}

}  // namespace

// Produces one of three forms: the single table, the root table followed by the text
// `joinExpression` left in `_joinedTables`, or a comma list such as "ORDERS t0, CUSTOMER t1". For
// the joined form `joinExpression` must have run first, otherwise the comma list comes out.
Ref<BXString> MWSQLExpression::tableListWithRootEntity(MWEntity* entity) {
    if (!entity) return BXString::string();
    // One table: its name, or "table t0", as kept for the entity.
    if (!_useAliases || !_aliasesByRelationshipPath || _aliasesByRelationshipPath->count() <= 1) {
        const internal::MWSQLClassNames* names = namesOf(entity);
        if (BXString* table = !names ? nullptr : _useAliases ? names->aliasedTable() : names->table())
            return Ref<BXString>(table);
        // Reached when no names are kept for the entity; the text is then built anew, and an
        // entity without an external name raises.
        Ref<BXString> table = sqlStringForSchemaObjectName(requireTable(entity, nullptr));
        return _useAliases ? table->stringByAppendingString(" t0") : table;
    }
    if (!_joinedTables.empty()) {
        std::string text(sqlStringForSchemaObjectName(requireTable(entity, nullptr))->view());
        text += " t0";
        text += _joinedTables;
        return make<BXString>(std::move(text));
    }
    std::string text;
    for (const auto& entry : *_aliasesByRelationshipPath) {
        auto path = BXCast<BXString>(entry.key);
        // The root's entry has the empty path, for which `_entityForRelationshipPath` returns
        // `entity` itself. A path that leads nowhere gives null here, and `requireTable` raises
        // with the path in its message.
        MWEntity* table = _entityForRelationshipPath(path, entity);
        if (!text.empty()) text += ", ";
        text += sqlStringForSchemaObjectName(requireTable(table, path))->view();
        text += ' ';
        text += BXCast<BXString>(entry.value)->view();
    }
    return make<BXString>(std::move(text));
}

// Gives the kept names that suit this expression, or null when there are none, in which case
// callers build the text themselves. Only the names of the statement's own entity are remembered
// in the fields; those of another entity are asked for on each call.
const internal::MWSQLClassNames* MWSQLExpression::namesOf(MWEntity* entity) {
    if (!entity) return nullptr;
    // While `_namesHeld` is set, the stored names are returned without a check for an edited
    // entity or a changed quoting switch.
    if (_namesHeld && entity == _entity.get()) return _entityClassNames;
    internal::MWSQLEntityNames* names = internal::MWSQLEntityNames::namesOfEntity(entity);
    if (!names) return nullptr;
    if (entity != _entity.get()) return &names->namesForExpression(this);
    // Asked again when the entity was edited since (it has new names) or the quoting switch changed.
    if (names != _entityNames.get() || _entityClassNames->quoted() != useQuotedExternalNames()) {
        // Both fields change together, because `_entityClassNames` comes from the object in
        // `_entityNames`, and `keptColumnOf` uses positions of the one with the other.
        _entityNames = names;
        _entityClassNames = &names->namesForExpression(this);
    }
    return _entityClassNames;
}

// An empty or null path stands for `origin` itself, while a path without a relationship gives
// null. Callers must keep these two results apart.
MWEntity* MWSQLExpression::_entityForRelationshipPath(BXString* path, MWEntity* origin) {
    if (!origin || !path || path->isEmpty()) return origin;
    MWRelationship* relationship = origin->relationshipForPath(path);
    return relationship ? relationship->destinationEntity() : nullptr;
}

// With aliases, or with at most one path, this is the statement's entity. Without aliases and with
// more paths it is the entity at the end of the longest one: for "", "a" and "a.b" the destination
// of a.b. Length is that of the text, and on a tie the first path stays.
MWEntity* MWSQLExpression::_rootEntityForExpression() {
    if (_useAliases || !_aliasesByRelationshipPath || _aliasesByRelationshipPath->count() <= 1) return _entity.get();
    BXString* longest = nullptr;
    for (const auto& entry : *_aliasesByRelationshipPath) {
        auto path = BXCast<BXString>(entry.key);
        if (path && (!longest || path->length() > longest->length())) longest = path;
    }
    return _entityForRelationshipPath(longest, _entity.get());
}

// If customerCity is defined as customer.city, then customerCity.country becomes
// customer.city.country. Definitions are flattened by the same method, so one may itself use
// flattened relationships.
Ref<BXString> MWSQLExpression::_flattenRelPath(BXString* path, MWEntity* entity) {
    if (!path || path->isEmpty()) return BXString::string();
    std::string flattened;
    MWEntity* current = entity;
    forEachComponent(path->view(), [&](std::string_view component) {
        if (!flattened.empty()) flattened += '.';
        MWRelationship* relationship = current ? current->anyRelationshipNamed(component) : nullptr;
        if (!relationship) {
            flattened += component;
            // After an unknown component there is no entity to look names up in, so this component
            // and the rest of the path are copied as they stand.
            current = nullptr;
            return;
        }
        if (relationship->isFlattened()) {
            Ref<BXString> definition = relationship->relationshipPath();
            // The definition is relative to the entity reached so far, so it is flattened from
            // `current` and not from the entity the whole path began at.
            flattened += _flattenRelPath(definition, current)->view();
        } else {
            flattened += component;
        }
        current = relationship->destinationEntity();
    });
    return make<BXString>(std::move(flattened));
}

// Looking up an alias may also create it, so rendering a column through a new path changes the
// table list and the joins. Two paths that flatten to the same text share one alias, and with it
// one table.
Ref<BXString> MWSQLExpression::_aliasForRelationshipPath(BXString* path) {
    BXMutableDictionary* aliases = aliasesByRelationshipPath();
    if (!path || path->isEmpty()) return Ref<BXString>(BXCast<BXString>(aliases->objectForKey(std::string_view())));
    Ref<BXString> flattened = _flattenRelPath(path, _entity.get());
    if (auto alias = BXCast<BXString>(aliases->objectForKey(flattened->view()))) return Ref<BXString>(alias);
    std::string_view whole = flattened->view();
    for (size_t searchFrom = 0;;) {
        size_t end = whole.find('.', searchFrom);
        std::string_view prefix = whole.substr(0, end);
        // The number is the count of entries before the insertion. With the root and a present the
        // count is 2, so a.b.c gives "t2" to a.b and "t3" to a.b.c. Removing an entry would make a
        // later number repeat one in use. A parent is numbered before its child, which
        // `joinExpression` relies on.
        if (!aliases->objectForKey(prefix)) aliases->setObject(aliasNumbered(aliases->count()), prefix);
        if (end == std::string_view::npos) break;
        searchFrom = end + 1;
    }
    return Ref<BXString>(BXCast<BXString>(aliases->objectForKey(whole)));
}

namespace {

// The column name of an attribute a statement names; an attribute without one has no SQL.
BXString* requireColumnName(MWAttribute* attribute) {
    // Raising here keeps a column with no name from leaving text such as "t0." in the statement.
    BXString* column = attribute->columnName();
    if (!column || column->isEmpty()) {
        MWEntity* entity = attribute->entity();
        BXException::raise(BXInternalInconsistencyException,
                           "%@: attempt to generate SQL for attribute '%@' on entity '%@' with undefined column name. "
                           "You must define a column name for this attribute before attempting a database operation.",
                           "sqlStringForAttribute:", attribute->name(), entity ? entity->name() : nullptr);
    }
    return column;
}

}  // namespace

Ref<BXString> MWSQLExpression::_aliasForRelatedAttribute(MWAttribute* attribute, BXString* path) {
    // Asked for even when the statement uses no aliases, because it records the path in the
    // dictionary, and `_rootEntityForExpression` finds its entity from the recorded paths.
    Ref<BXString> alias = _aliasForRelationshipPath(path);
    Ref<BXString> column = sqlStringForSchemaObjectName(requireColumnName(attribute));
    if (!_useAliases) return column;
    std::string text(alias->view());
    text += '.';
    text += column->view();
    return make<BXString>(std::move(text));
}

// --- Columns -----------------------------------------------------------------------------------------

Ref<BXString> MWSQLExpression::sqlStringForAttribute(MWAttribute* attribute) {
    // A derived attribute is rendered from its definition, before any column name is required, so
    // it may lack one. Otherwise the innermost context decides the table, and with no context the
    // column is one of the root entity.
    if (!attribute) return nullptr;
    if (MWExpressionArray* definition = attribute->_definitionArray(); definition && !definition->isEmpty())
        return definition->valueForSQLExpression(this);
    // Inside an attribute path, the columns of a derived attribute belong to the path's table.
    if (!_contextStack.empty() && !_contextStack.back().empty())
        return _aliasForRelatedAttribute(attribute, BXStr(_contextStack.back()));
    // Handing out the kept string object, not just equal text, matters to
    // `addOrderByAttributeOrdering`, which compares pointers to recognise a kept column.
    if (const internal::MWSQLColumnNames* column = keptColumnOf(attribute))
        return _useAliases ? column->aliased : column->bare;
    Ref<BXString> name = sqlStringForSchemaObjectName(requireColumnName(attribute));
    if (!_useAliases) return name;
    std::string text = "t0.";
    text += name->view();
    return make<BXString>(std::move(text));
}

Ref<BXString> MWSQLExpression::sqlStringForAttributePath(BXArray* path) {
    if (!path || path->isEmpty()) return nullptr;
    auto attribute = BXCast<MWAttribute>(path->lastObject());
    if (!attribute)
        BXException::raise(BXInvalidArgumentException, "attribute path %@ does not end with an attribute", path);
    std::string prefix = _contextStack.empty() ? std::string() : _contextStack.back();
    for (size_t i = 0; i + 1 < path->count(); ++i) {
        auto relationship = BXCast<MWRelationship>(path->objectAtIndex(i));
        if (!relationship)
            BXException::raise(BXInvalidArgumentException, "attribute path %@ holds %@ where a relationship belongs",
                               path, path->objectAtIndex(i));
        if (!prefix.empty()) prefix += '.';
        prefix += relationship->name()->view();
    }
    // The path's context holds while the attribute is rendered, also when that raises.
    _contextStack.push_back(prefix);
    BXScopeExit leave([this] { _contextStack.pop_back(); });
    if (MWExpressionArray* definition = attribute->_definitionArray(); definition && !definition->isEmpty())
        return sqlStringForAttribute(attribute);
    return _aliasForRelatedAttribute(attribute, BXStr(prefix));
}

MWAttribute* MWSQLExpression::_attributeForKeyPath(BXString* keyPath) {
    if (!keyPath || !_entity) return nullptr;
    // A condition asks three times for the key it was given, an ordering twice. The key is kept
    // as text, so that no count is taken on the caller's string and a string changed since is
    // no match. (It starts empty, with no attribute: no attribute has the empty name.)
    std::string_view key = keyPath->view();
    // A key that was not found is remembered too, so asking for it again gives null without
    // another search.
    if (_lastKeyPath == key) return _lastKeyAttribute;
    MWAttribute* attribute = nullptr;
    // Cleared before the search, so a dotted key does not leave behind the position of an earlier
    // plain key.
    _lastKeyPosition = internal::MWSQLEntityNames::notFound;
    // A plain name needs no walk along relationships (nor the model lock that the walk takes).
    if (key.find('.') != std::string_view::npos) {
        attribute = _entity->attributeForPath(keyPath);
    } else {
        internal::MWSQLEntityNames* names =
            _namesHeld ? _entityNames.get() : internal::MWSQLEntityNames::namesOfEntity(_entity);
        _lastKeyPosition = names ? names->positionOf(key) : internal::MWSQLEntityNames::notFound;
        attribute = names ? names->attributeAt(_lastKeyPosition) : nullptr;
        if (!attribute) attribute = _entity->anyAttributeNamed(key);  // a hidden attribute of the fetch or save list
    }
    _lastKeyPath.assign(key);
    _lastKeyAttribute = attribute;
    return attribute;
}

const internal::MWSQLColumnNames* MWSQLExpression::keptColumnOf(MWAttribute* attribute) {
    // `namesOf` comes first because it may replace `_entityNames` after an edit of the entity. The
    // position remembered for the last key may then belong to another attribute, which is why it
    // is checked against the names now in force.
    const internal::MWSQLClassNames* names = namesOf(_entity.get());
    if (!names || !attribute) return nullptr;
    // The attribute of the key just looked up is found at its position, when it is still there.
    if (attribute == _lastKeyAttribute && _entityNames->attributeAt(_lastKeyPosition) == attribute)
        return names->columnAt(_lastKeyPosition);
    return names->columnOf(attribute);
}

// Turns customer.name into the relationship customer and the attribute name, giving for instance
// "t1.NAME". An unknown name gives null and no exception, so the caller decides whether that is an
// error.
Ref<BXString> MWSQLExpression::sqlStringForAttributeNamed(BXString* name) {
    if (!name || !_entity) return nullptr;
    std::string_view text = name->view();
    if (text.find('.') == std::string_view::npos) {
        MWAttribute* attribute = _attributeForKeyPath(name);
        return attribute ? sqlStringForAttribute(attribute) : nullptr;
    }
    auto path = make<BXMutableArray>();
    MWEntity* current = _entity.get();
    size_t lastDot = text.rfind('.');
    bool found = true;
    forEachComponent(text.substr(0, lastDot), [&](std::string_view component) {
        MWRelationship* relationship = found && current ? current->anyRelationshipNamed(component) : nullptr;
        if (!relationship) {
            // `current` keeps the last entity reached, so this flag is what stops the lookup.
            // Without it, customer.bogus.name would wrongly find the attribute name on customer.
            found = false;
            return;
        }
        path->addObject(relationship);
        current = relationship->destinationEntity();
    });
    MWAttribute* attribute = found && current ? current->anyAttributeNamed(text.substr(lastDot + 1)) : nullptr;
    if (!attribute) return nullptr;
    path->addObject(attribute);
    return sqlStringForAttributePath(path);
}

// --- Joins -------------------------------------------------------------------------------------------

Ref<BXString> MWSQLExpression::_sqlStringForJoinSemantic(MWJoinSemantic semantic, MWJoinSemantic matchSemantic) {
    // The mark goes on the side named by `matchSemantic`, and a full outer join matches on both
    // sides.
    return BXStr(semantic == MWFullOuterJoin || semantic == matchSemantic ? "*" : "");
}

// The operator is put together from its two marks: an inner join gives "t0.ID = t1.ID", a left
// outer join "*=", a right outer join "=*" and a full outer join "*=*".
Ref<BXString> MWSQLExpression::assembleJoinClauseWithLeftName(BXString* leftName, BXString* rightName,
                                                              MWJoinSemantic semantic) {
    std::string text(leftName ? leftName->view() : std::string_view());
    text += ' ';
    text += _sqlStringForJoinSemantic(semantic, MWLeftOuterJoin)->view();
    text += '=';
    text += _sqlStringForJoinSemantic(semantic, MWRightOuterJoin)->view();
    text += ' ';
    if (rightName) text += rightName->view();
    return make<BXString>(std::move(text));
}

// Conditions gather in one string, so two calls give "t0.A = t1.A and t1.B = t2.B". A relationship
// with several joins makes one call for each.
void MWSQLExpression::addJoinClauseWithLeftName(BXString* leftName, BXString* rightName, MWJoinSemantic semantic) {
    Ref<BXString> condition = assembleJoinClauseWithLeftName(leftName, rightName, semantic);
    BXMutableString* clause = joinClauseString();
    if (!clause->isEmpty()) clause->appendString(" and ");
    clause->appendString(condition);
}

// The answer chooses the form `joinExpression` writes: false puts the joins into the join clause
// as conditions beside a comma list of tables, true writes JOIN and ON text into `_joinedTables`.
bool MWSQLExpression::usesJoinSyntax() { return false; }

namespace {

// The join operator of a relationship's join semantic.
std::string_view joinOperator(MWRelationship* relationship) {
    // There is no default case, so a value outside the four falls through to the exception below.
    // The spaces around each operator let it be appended directly between two table names.
    switch (relationship->joinSemantic()) {
        case MWInnerJoin: return " INNER JOIN ";
        case MWLeftOuterJoin: return " LEFT OUTER JOIN ";
        case MWRightOuterJoin: return " RIGHT OUTER JOIN ";
        case MWFullOuterJoin: return " FULL OUTER JOIN ";
    }
    BXException::raise(BXInternalInconsistencyException, "relationship \"%@\" of entity \"%@\" has join semantic %d, "
                       "which is no join", relationship->name(), relationship->entity()->name(),
                       static_cast<int>(relationship->joinSemantic()));
}

}  // namespace

void MWSQLExpression::joinExpression() {
    _joinedTables.clear();
    // Joins name their columns by alias; a statement without aliases has one table.
    if (!_useAliases || !_aliasesByRelationshipPath || _aliasesByRelationshipPath->count() <= 1) return;
    bool joinSyntax = usesJoinSyntax();
    // An auxiliary qualifier may reach further paths, which get their joins in turn: the walk goes
    // by position and sees paths added behind it.
    auto auxiliary = make<BXMutableArray>();
    Ref<BXArray> paths = _aliasesByRelationshipPath->allKeys();
    for (size_t position = 1; position < _aliasesByRelationshipPath->count(); ++position) {
        if (position == paths->count()) paths = _aliasesByRelationshipPath->allKeys();
        auto path = BXCast<BXString>(paths->objectAtIndex(position));
        MWRelationship* relationship = _entity->relationshipForPath(path);
        if (!relationship) {
            // The table list names the path's table; joined, it has no table to name.
            if (joinSyntax) requireTable(nullptr, path);
            continue;
        }
        Ref<BXString> parent = relationshipPathByDeletingLastComponent(path);
        std::string on;
        for (MWJoin* join : BXEach<MWJoin>(relationship->joins())) {
            Ref<BXString> left = _aliasForRelatedAttribute(join->sourceAttribute(), parent);
            Ref<BXString> right = _aliasForRelatedAttribute(join->destinationAttribute(), path);
            if (!joinSyntax) {
                addJoinClauseWithLeftName(left, right, relationship->joinSemantic());
                continue;
            }
            if (!on.empty()) on += " AND ";
            on += left->view();
            on += " = ";
            on += right->view();
        }
        // The destination's restricting qualifier narrows the join too: a sub-entity kept in its
        // tree's table is only the rows it restricts to.
        MWEntity* destination = relationship->destinationEntity();
        MWQualifier* restricting = destination ? destination->restrictingQualifier() : nullptr;
        for (MWQualifier* qualifier : {relationship->auxiliaryQualifier(), restricting}) {
            if (!qualifier) continue;
            size_t known = _aliasesByRelationshipPath->count();
            Ref<MWQualifier> rooted = internal::MWQualifierWithKeysPrefixed(qualifier, path);
            Ref<BXString> condition = sqlStringForSQLExpression(rooted, this);
            // In the ON it narrows the joined rows only (an outer join keeps the rows without a
            // match); one that reached a further path names a table joined after this one.
            if (condition && !condition->isEmpty()) {
                if (joinSyntax && known == _aliasesByRelationshipPath->count()) {
                    if (!on.empty()) on += " AND ";
                    on += condition->view();
                } else {
                    auxiliary->addObject(condition);
                }
            }
        }
        if (!joinSyntax) continue;
        if (on.empty())
            BXException::raise(BXInternalInconsistencyException,
                               "relationship \"%@\" of entity \"%@\" has no joins, so a statement cannot join its "
                               "table \"%@\"",
                               relationship->name(), relationship->entity()->name(),
                               requireTable(relationship->destinationEntity(), path));
        _joinedTables += joinOperator(relationship);
        _joinedTables += sqlStringForSchemaObjectName(requireTable(relationship->destinationEntity(), path))->view();
        _joinedTables += ' ';
        _joinedTables += BXCast<BXString>(_aliasesByRelationshipPath->objectForKey(path->view()))->view();
        _joinedTables += " ON ";
        _joinedTables += on;
    }
    if (auxiliary->isEmpty()) return;
    std::string conditions;
    for (BXString* condition : BXEach<BXString>(auxiliary)) {
        if (!conditions.empty()) conditions += " AND ";
        conditions += condition->view();
    }
    if (auxiliary->count() > 1) conditions = "(" + conditions + ")";
    if (!_whereClauseString || _whereClauseString->isEmpty()) {
        setWhereClauseString(make<BXString>(std::move(conditions)));
        return;
    }
    std::string where(_whereClauseString->view());
    where += " and ";
    where += conditions;
    setWhereClauseString(make<BXString>(std::move(where)));
}

// --- Orderings ---------------------------------------------------------------------------------------

void MWSQLExpression::addOrderByAttributeOrdering(MWSortOrdering* sortOrdering) {
    // A key that goes through a relationship may add an alias here, so orderings have to be added
    // before `joinExpression` runs, or the new table would have no join.
    Ref<BXString> column = sqlStringForAttributeNamed(sortOrdering->key());
    if (!column)
        BXException::raise(BXInternalInconsistencyException,
                           "%@: attempt to generate SQL for %@ 0x%x '%@' failed because attribute identified by key "
                           "'%@' was not reachable from from entity '%@'",
                           "addOrderByAttributeOrdering:", sortOrdering->className(),
                           static_cast<const void*>(sortOrdering), sortOrdering, sortOrdering->key(),
                           _entity ? _entity->name() : nullptr);
    static const BXSelector ascending = BXSelectorFromString("compareAscending:");
    static const BXSelector descending = BXSelectorFromString("compareDescending:");
    static const BXSelector caseInsensitiveAscending = BXSelectorFromString("compareCaseInsensitiveAscending:");
    static const BXSelector caseInsensitiveDescending = BXSelectorFromString("compareCaseInsensitiveDescending:");
    BXSelector selector = sortOrdering->selector();
    using internal::MWSQLOrderForm;
    // A selector that is none of the four gets the form Other, which writes the column in
    // parentheses with no direction.
    MWSQLOrderForm form = selector == caseInsensitiveAscending    ? MWSQLOrderForm::CaseInsensitiveAscending
                          : selector == caseInsensitiveDescending ? MWSQLOrderForm::CaseInsensitiveDescending
                          : selector == ascending                 ? MWSQLOrderForm::Ascending
                          : selector == descending                ? MWSQLOrderForm::Descending
                                                                  : MWSQLOrderForm::Other;
    auto item = [&] {
        // Both arrays are indexed by the value of `MWSQLOrderForm`, so their entries must stay in
        // the order of its enumerators. For "t0.NAME" the case-insensitive ascending form gives
        // "upper(t0.NAME) asc".
        static constexpr std::string_view before[] = {"upper(", "upper(", "", "", "("};
        static constexpr std::string_view after[] = {") asc", ") desc", " asc", " desc", ")"};
        auto index = static_cast<size_t>(form);
        std::string text;
        text.reserve(before[index].size() + column->view().size() + after[index].size());
        text += before[index];
        text += column->view();
        text += after[index];
        return make<BXString>(std::move(text));
    };
    // An item of a column as kept for the entity is kept with it.
    const internal::MWSQLColumnNames* kept = keptColumnOf(_attributeForKeyPath(sortOrdering->key()));
    // The same string object, not just the same attribute, is required. With parent.name on an
    // entity related to itself, the attribute may have a kept "t0.NAME" while `column` is
    // "t1.NAME"; the kept item would then sort by the wrong table. Such columns, derived ones and
    // those without aliases get a newly built item.
    appendItem(kept && kept->aliased.get() == column.get() ? kept->orderItem(form, item) : item(), orderByString());
}
