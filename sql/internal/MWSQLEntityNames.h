// MWSQLEntityNames.h - an entity's table and column names as SQL, kept for every statement.
//
// Every SELECT of an entity names the same table and columns, and every fetch makes one. What
// does not change from one statement to the next is kept with the entity, among its derived
// lists (MWEntity::_sqlNames), so that an edit of the entity drops it with them:
//
// - its attributes by name, so that a qualifier key or an ordering finds its attribute without
//   the entity's general look-up;
// - for each expression class and quoting switch (`MWSQLClassNames`): the table name and "table t0",
//   each column attribute's column as the class writes it, bare and as "t0.COLUMN", each
//   column's ORDER BY items, and the column lists of the attribute lists it has selected.
//
// The names are asked of the class once, through its `sqlStringForSchemaObjectName`, so that a
// subclass that quotes differently keeps its own; a subclass that renders an attribute itself
// (`sqlStringForAttribute`) never meets them. A column list is kept only when making it touched
// nothing but the list (no table alias, no bind variable), and is then used for the class's later
// SELECTs of the same immutable attribute array.
//
// Thread safety: the attribute table is made once under the model lock and then only read. The
// per-class parts are added without a lock, each published whole with one atomic exchange and
// never changed afterwards (a race makes one twice and keeps the first); readers take no lock.
#ifndef SQL_INTERNAL_MWSQLENTITYNAMES_H
#define SQL_INTERNAL_MWSQLENTITYNAMES_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSQLEntityNames.h is internal to MWAccess"
#endif

#include "plinth/BXArray.h"
#include "plinth/BXString.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class MWAttribute;
class MWEntity;
class MWSQLExpression;

namespace internal {

// The ORDER BY item forms, by the ordering's selector.
enum class MWSQLOrderForm : int { CaseInsensitiveAscending, CaseInsensitiveDescending, Ascending, Descending, Other };
inline constexpr int MWSQLOrderFormCount = 5;

class MWSQLEntityNames;

// One column attribute's column as a class writes it.
struct MWSQLColumnNames {
    ~MWSQLColumnNames() {
        for (auto& item : orderItems)
            if (BXString* owned = item.load(std::memory_order_relaxed)) owned->release();
    }
    Ref<BXString> bare;     // none for an attribute without column name or with a definition
    Ref<BXString> aliased;  // "t0." and the bare column
    // The ORDER BY items made of `aliased` (by MWSQLOrderForm), each once; the column owns them.
    mutable std::atomic<BXString*> orderItems[MWSQLOrderFormCount] = {};

    // The item of the form, made with `make` the first time.
    template <class Make>
    Ref<BXString> orderItem(MWSQLOrderForm form, Make make) const {
        std::atomic<BXString*>& slot = orderItems[static_cast<int>(form)];
        if (BXString* item = slot.load(std::memory_order_acquire)) return Ref<BXString>(item);
        Ref<BXString> made = make();
        BXString* published = nullptr;
        if (!slot.compare_exchange_strong(published, made.get(), std::memory_order_acq_rel)) return Ref<BXString>(published);
        made->retain();  // the slot's count
        return made;
    }
};

// An entity's names as one expression class writes them under one quoting switch.
class MWSQLClassNames {
public:
    MWSQLClassNames(MWSQLExpression* expression, const MWSQLEntityNames& names, bool quoted);
    ~MWSQLClassNames();
    MWSQLClassNames(const MWSQLClassNames&) = delete;
    MWSQLClassNames& operator=(const MWSQLClassNames&) = delete;

    bool quoted() const { return _quoted; }
    // The table name, and "table t0"; none for an entity without external name.
    BXString* table() const { return _table.get(); }
    BXString* aliasedTable() const { return _aliasedTable.get(); }
    // The column of one of the entity's own column attributes; none for any other attribute. The
    // column at a position of the entity's attribute table; none for an attribute without one.
    const MWSQLColumnNames* columnOf(const MWAttribute* attribute) const;
    const MWSQLColumnNames* columnAt(size_t position) const;
    // The column list made for the attribute array, or none; keeping one for an array that has
    // one already keeps the first.
    BXString* selectList(const BXArray* attributes) const;
    void keepSelectList(BXArray* attributes, BXString* list) const;

private:
    friend class MWSQLEntityNames;
    struct SelectList;

    const BXClass* _class;
    bool _quoted;
    const MWSQLEntityNames& _names;
    Ref<BXString> _table;
    Ref<BXString> _aliasedTable;
    std::unique_ptr<MWSQLColumnNames[]> _columns;  // by position in the entity's attribute table
    mutable std::atomic<SelectList*> _selectLists{nullptr};
    MWSQLClassNames* _next = nullptr;  // set before the names are published, never after
};

class MWSQLEntityNames : public BXObject {
    BX_CLASS(MWSQLEntityNames, BXObject)

    explicit MWSQLEntityNames(MWEntity* entity);
    ~MWSQLEntityNames() override;

    // The entity's names, made on first use; none when the entity's derived lists cannot be made.
    static MWSQLEntityNames* namesOfEntity(MWEntity* entity);

    // The position in the attribute table of the entity's own attribute of the name (hidden
    // attributes are not among them), or `notFound`; the attribute at a position, none for
    // `notFound`.
    static constexpr size_t notFound = static_cast<size_t>(-1);
    size_t positionOf(std::string_view name) const;
    MWAttribute* attributeAt(size_t position) const {
        return position < _byName.size() ? _byName[position].second : nullptr;
    }
    // The names as the expression's class writes them under the current quoting switch.
    const MWSQLClassNames& namesForExpression(MWSQLExpression* expression);

private:
    friend class MWSQLClassNames;
    size_t positionOf(const MWAttribute* attribute) const;

    MWEntity* _entity;  // not owned: the entity owns its derived lists, these among them
    Ref<BXArray> _attributes;  // the entity's attributes, which the table below points into
    std::vector<std::pair<std::string_view, MWAttribute*>> _byName;
    std::vector<std::pair<const MWAttribute*, size_t>> _positionByAddress;  // sorted by address
    std::atomic<MWSQLClassNames*> _classNames{nullptr};
};

}  // namespace internal

#endif
