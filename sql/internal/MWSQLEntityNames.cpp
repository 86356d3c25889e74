// MWSQLEntityNames.cpp - an entity's table and column names as SQL, kept for every statement.
#include "sql/internal/MWSQLEntityNames.h"

#include "sql/MWSQLExpression.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "plinth/BXException.h"

#include <algorithm>

namespace internal {

// Keeps an entity's attributes sorted by name and, linked to that table, one node of rendered
// names for each expression class and quoting setting. namesOfEntity gets the table from the
// entity, and namesForExpression finds or adds the node that the look-ups then read. A node's
// columns run parallel to the sorted table, so one position serves both. The linked lists grow at
// the head by compare-and-exchange and lose nodes only in the destructors, so what they hand out
// lasts as long as the MWSQLEntityNames.
BX_DEFINE_CLASS_NAMED(MWSQLEntityNames, BXObject, "MWSQLEntityNames")

struct MWSQLClassNames::SelectList {
    // Look-ups compare this array by address; holding it keeps another array from turning up at
    // the same address.
    Ref<BXArray> attributes;
    Ref<BXString> list;
    SelectList* next;
};

namespace {

Ref<BXObject> makeNames(MWEntity* entity) { return make<MWSQLEntityNames>(entity); }

// A derived or flattened attribute renders as its definition, not as a column.
bool hasDefinition(MWAttribute* attribute) {
    MWExpressionArray* definition = attribute->_definitionArray();
    return definition && !definition->isEmpty();
}

bool hasText(const BXString* text) { return text && !text->isEmpty(); }

}  // namespace

// --- The entity's attributes -------------------------------------------------------------------

MWSQLEntityNames::MWSQLEntityNames(MWEntity* entity) : _entity(entity), _attributes(entity->attributes()) {
    // The keys are views into the attributes' name strings, so those strings must stay unchanged
    // while the table lives. An attribute without a name gets no position.
    for (MWAttribute* attribute : BXEach<MWAttribute>(_attributes))
        if (attribute->name()) _byName.emplace_back(attribute->name()->view(), attribute);
    std::sort(_byName.begin(), _byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    _positionByAddress.reserve(_byName.size());
    for (size_t i = 0; i < _byName.size(); ++i) _positionByAddress.emplace_back(_byName[i].second, i);
    // A second index for look-up by pointer: id, locationID and name have positions 0, 1 and 2,
    // whatever the order of their addresses.
    std::sort(_positionByAddress.begin(), _positionByAddress.end());
}

MWSQLEntityNames::~MWSQLEntityNames() {
    // The exchange reads the next pointer before the node is deleted.
    for (MWSQLClassNames* names = _classNames.load(std::memory_order_acquire); names;) delete std::exchange(names, names->_next);
}

MWSQLEntityNames* MWSQLEntityNames::namesOfEntity(MWEntity* entity) {
    // The names live among the entity's derived lists, which are made together. An entity whose
    // lists cannot all be made (a relationship its model misdescribes) keeps no names: its
    // statements are made without them, and what is wrong raises where a statement uses it.
    try {
        return static_cast<MWSQLEntityNames*>(entity->_sqlNames(&makeNames));
    } catch (const BXException&) {
        return nullptr;
    }
}

size_t MWSQLEntityNames::positionOf(std::string_view name) const {
    auto found = std::lower_bound(_byName.begin(), _byName.end(), name,
                                  [](const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound stops at the first entry not less than the name, which may be another one:
    // "label" among id, locationID and name stops at locationID. Hence the test for equality.
    return found != _byName.end() && found->first == name ? static_cast<size_t>(found - _byName.begin()) : notFound;
}

size_t MWSQLEntityNames::positionOf(const MWAttribute* attribute) const {
    auto found = std::lower_bound(_positionByAddress.begin(), _positionByAddress.end(), attribute,
                                  [](const auto& entry, const MWAttribute* key) { return entry.first < key; });
    return found != _positionByAddress.end() && found->first == attribute ? found->second : notFound;
}

// --- The names as one class writes them ------------------------------------------------------------

MWSQLClassNames::MWSQLClassNames(MWSQLExpression* expression, const MWSQLEntityNames& names, bool quoted)
    : _class(expression->classObject()), _quoted(quoted), _names(names), _columns(new MWSQLColumnNames[names._byName.size()]) {
    if (BXString* table = names._entity->externalName(); hasText(table)) {
        _table = expression->sqlStringForSchemaObjectName(table);
        _aliasedTable = _table->stringByAppendingString(" t0");
    }
    for (size_t i = 0; i < names._byName.size(); ++i) {
        MWAttribute* attribute = names._byName[i].second;
        // A skipped attribute keeps its empty slot, so that later positions still match the table;
        // columnAt reads the empty slot as no column.
        if (hasDefinition(attribute) || !hasText(attribute->columnName())) continue;
        _columns[i].bare = expression->sqlStringForSchemaObjectName(attribute->columnName());
        _columns[i].aliased = BXStr("t0.")->stringByAppendingString(_columns[i].bare->view());
    }
}

MWSQLClassNames::~MWSQLClassNames() {
    for (SelectList* list = _selectLists.load(std::memory_order_acquire); list;) delete std::exchange(list, list->next);
}

const MWSQLColumnNames* MWSQLClassNames::columnOf(const MWAttribute* attribute) const {
    // An unknown attribute gives notFound, the largest size_t, which fails the range test in
    // columnAt.
    return columnAt(_names.positionOf(attribute));
}

const MWSQLColumnNames* MWSQLClassNames::columnAt(size_t position) const {
    return position < _names._byName.size() && _columns[position].bare ? &_columns[position] : nullptr;
}

BXString* MWSQLClassNames::selectList(const BXArray* attributes) const {
    // An equal list in another array object is not found here.
    for (SelectList* list = _selectLists.load(std::memory_order_acquire); list; list = list->next)
        if (list->attributes.get() == attributes) return list->list.get();
    return nullptr;
}

void MWSQLClassNames::keepSelectList(BXArray* attributes, BXString* list) const {
    auto* kept = new SelectList{Ref<BXArray>(attributes), Ref<BXString>(list), _selectLists.load(std::memory_order_acquire)};
    // A failed exchange writes the current head into kept->next, so the next try is already linked
    // correctly and the body stays empty.
    while (!_selectLists.compare_exchange_weak(kept->next, kept, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

const MWSQLClassNames& MWSQLEntityNames::namesForExpression(MWSQLExpression* expression) {
    // Read once, so that the search and the new node's key agree.
    bool quoted = MWSQLExpression::useQuotedExternalNames();
    const BXClass* cls = expression->classObject();
    MWSQLClassNames* first = _classNames.load(std::memory_order_acquire);
    auto find = [&](MWSQLClassNames* from) -> MWSQLClassNames* {
        for (MWSQLClassNames* names = from; names; names = names->_next)
            if (names->_class == cls && names->_quoted == quoted) return names;
        return nullptr;
    };
    if (MWSQLClassNames* found = find(first)) return *found;
    // Owned here until it is published, so an exception while rendering or a lost race frees it.
    auto made = std::make_unique<MWSQLClassNames>(expression, *this, quoted);
    made->_next = first;
    // Another thread may have added the same class meanwhile: its names are kept, these dropped.
    while (!_classNames.compare_exchange_weak(made->_next, made.get(), std::memory_order_acq_rel,
                                              std::memory_order_acquire))
        if (MWSQLClassNames* found = find(made->_next)) return *found;
    // The list owns the node from the successful exchange on, so the pointer gives it up without
    // deleting it.
    return *made.release();
}

}  // namespace internal
