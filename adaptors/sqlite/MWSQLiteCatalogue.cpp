// MWSQLiteCatalogue.cpp - reading tables, columns and keys from SQLite's catalogue into a model.
//
// Names follow the model's conventions: a table EMPLOYEE_ROLE becomes the entity "EmployeeRole",
// a column HIRE_DATE the attribute "hireDate". The tables' foreign keys become relationships as
// the abstract channel makes them (`addRelationshipsForForeignKeys`).
#include "adaptors/sqlite/MWSQLiteChannel.h"

#include "adaptors/sqlite/MWSQLiteConnection.h"
#include "adaptors/sqlite/MWSQLiteContext.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWModel.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"

#include <map>
#include <set>

namespace {

std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

Ref<BXString> propertyName(std::string_view external, bool initialCaps) {
    return nameForExternalName(BXStr(external), BXStr("_"), initialCaps);
}

// `base`, or base followed by the first number that makes it a name not yet in `taken`.
Ref<BXString> freeName(Ref<BXString> base, std::set<std::string>& taken) {
    // With "hireDate" already taken the next names tried are "hireDate2" and "hireDate3". The
    // chosen name goes into `taken`, so a later call with the same set cannot answer it again.
    std::string name = base->utf8();
    for (int n = 2; taken.count(name); ++n) name = base->utf8() + std::to_string(n);
    taken.insert(name);
    return BXStr(name);
}

// Keeps the column's own name beside the attribute made for it: keys are matched by column name,
// while the entity's lists hold attribute names.
struct Column {
    std::string name;
    Ref<BXString> attributeName;
};

// What the first pass learns of one table. `taken` belongs to the table, so two tables may both
// have an attribute "name", but one table may not.
struct Table {
    std::string name;
    Ref<BXMutableArray> attributes;
    std::vector<Column> columns;
    std::vector<std::string> primaryKey;
    std::set<std::string> taken;
};

// Reads "TYPE", "TYPE(width)" or "TYPE(precision,scale)" into the attribute's property list.
void addType(BXMutableDictionary* attribute, const std::string& declared, BXClass* adaptorClass) {
    // For "DECIMAL(10,2)" `open` is 7 and the type "DECIMAL". Without a parenthesis `open` is npos
    // and substr takes the whole text. The loop below trims the blank that "VARCHAR (20)" would
    // leave.
    size_t open = declared.find('(');
    std::string type = declared.substr(0, open);
    while (!type.empty() && type.back() == ' ') type.pop_back();
    attribute->setObject(BXStr(type), "externalType");
    Ref<BXString> valueClass = MWAdaptor::internalTypeForExternalType(adaptorClass, BXStr(type), nullptr);
    attribute->setObject(valueClass, "valueClassName");
    Ref<BXString> upper = BXStr(type)->uppercaseString();
    // The type name is searched in upper case, so "bigint" counts as holding INT and gets "q"; a
    // BXNumber type without INT in its name gets "d".
    if (valueClass->isEqualToString("BXNumber"))
        attribute->setObject(BXStr(upper->view().find("INT") != std::string_view::npos ? "q" : "d"), "valueType");
    if (open == std::string::npos) return;
    int first = 0, second = 0;
    // `read` is 2 for "(10,2)", 1 for "(20)" and 0 for "(max)", which then sets nothing. The
    // blanks around the comma in the format also let "(10 , 2)" through.
    int read = std::sscanf(declared.c_str() + open, "(%d , %d)", &first, &second);
    bool numeric = valueClass->isEqualToString("BXDecimalNumber");
    // A single number means precision for a decimal and width for other types: DECIMAL(10) gets
    // precision 10 and scale 0, VARCHAR(20) gets width 20.
    if (read == 2 || (read == 1 && numeric)) {
        attribute->setObject(BXNumber::numberWithInt(first), "precision");
        attribute->setObject(BXNumber::numberWithInt(read == 2 ? second : 0), "scale");
    } else if (read == 1) {
        attribute->setObject(BXNumber::numberWithInt(first), "width");
    }
}

}  // namespace

Ref<BXArray> MWSQLiteChannel::describeTableNames() {
    MWSQLiteConnection& db = connection("describeTableNames");
    auto names = BXMutableArray::array();
    // Key tables are left out as well as SQLite's own: a name ending in _SEQ is dropped only if
    // NEXT_KEY is its single column, so an ordinary table with such a name stays. ESCAPE is needed
    // because a bare underscore in LIKE matches any character.
    sqlite3_stmt* statement =
        db.statementForText("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                            "AND NOT (name LIKE '%\\_SEQ' ESCAPE '\\' AND (SELECT group_concat(c.name) FROM "
                            "pragma_table_info(name) c) = 'NEXT_KEY') ORDER BY name");
    while (db.step(statement) == SQLITE_ROW) names->addObject(BXStr(columnText(statement, 0)));
    sqlite3_reset(statement);
    return names;
}

Ref<MWModel> MWSQLiteChannel::describeModelWithTableNames(BXArray* tableNames) {
    MWSQLiteConnection& db = connection("describeModelWithTableNames:");
    MWAdaptor* adaptor = adaptorContext()->adaptor();
    std::vector<Table> tables;
    std::vector<MWCatalogueForeignKey> foreignKeys;
    for (BXString* tableName : BXEach<BXString>(tableNames)) {
        Table table;
        table.name = tableName->utf8();
        table.attributes = BXMutableArray::array();
        sqlite3_stmt* info = db.statementForText("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
        sqlite3_bind_text(info, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
        // Sorted by the position in the key that the pk column gives, counted from 1, with 0 for a
        // column outside the key. PRIMARY KEY (B, A) yields B, then A, whatever the column order.
        std::map<int, std::string> keyColumns;
        while (db.step(info) == SQLITE_ROW) {
            Column column{columnText(info, 0), nullptr};
            column.attributeName = freeName(propertyName(column.name, false), table.taken);
            auto attribute = make<BXMutableDictionary>();
            attribute->setObject(column.attributeName, "name");
            attribute->setObject(BXStr(column.name), "columnName");
            addType(attribute, columnText(info, 1), adaptor->classObject());
            bool key = sqlite3_column_int(info, 3) > 0;
            // SQLite reports a key column declared without NOT NULL as nullable, so belonging to
            // the key is enough for "N".
            attribute->setObject(BXStr(sqlite3_column_int(info, 2) || key ? "N" : "Y"), "allowsNull");
            if (key) keyColumns[sqlite3_column_int(info, 3)] = column.name;
            table.attributes->addObject(attribute);
            table.columns.push_back(std::move(column));
        }
        sqlite3_reset(info);
        if (table.columns.empty())
            BXException::raise(MWGeneralAdaptorException, "the SQLite database \"%s\" has no table \"%@\"", db.settings().path, tableName);
        for (auto& [position, name] : keyColumns) table.primaryKey.push_back(name);
        // The grouping below relies on this order: rows of one key must be adjacent, with their
        // columns in sequence.
        sqlite3_stmt* keys = db.statementForText("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq");
        sqlite3_bind_text(keys, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
        // Ids start at 0 in each table, so -1 makes the first row open a new key and keeps it from
        // joining the last key of the table before.
        int lastId = -1;
        while (db.step(keys) == SQLITE_ROW) {
            if (sqlite3_column_int(keys, 0) != lastId) foreignKeys.push_back({table.name, columnText(keys, 1), {}});
            lastId = sqlite3_column_int(keys, 0);
            // A key of two columns gives two rows with one id: the first opens the entry, and both
            // add their pair here. The "to" column is NULL when REFERENCES names no column, and
            // then the pair's second name is empty.
            foreignKeys.back().columns.emplace_back(columnText(keys, 2), columnText(keys, 3));
        }
        sqlite3_reset(keys);
        tables.push_back(std::move(table));
    }
    auto model = make<MWModel>();
    model->setAdaptorName(adaptor->name());
    if (adaptor->connectionDictionary()) model->setConnectionDictionary(adaptor->connectionDictionary());
    for (Table& table : tables) {
        auto plist = make<BXMutableDictionary>();
        plist->setObject(propertyName(table.name, true), "name");
        plist->setObject(BXStr(table.name), "externalName");
        plist->setObject(BXStr("MWGenericRecord"), "className");
        plist->setObject(table.attributes, "attributes");
        auto properties = BXMutableArray::array();
        auto primaryKey = BXMutableArray::array();
        // Splits the attributes in column order: those of the key go to the key list, the others
        // become class properties.
        for (const Column& column : table.columns) {
            bool isKey = std::find(table.primaryKey.begin(), table.primaryKey.end(), column.name) != table.primaryKey.end();
            (isKey ? primaryKey : properties)->addObject(column.attributeName);
        }
        // A table without a primary key gets neither entry; otherwise the key attributes also
        // serve for locking.
        if (!primaryKey->isEmpty()) {
            plist->setObject(primaryKey, "primaryKeyAttributes");
            plist->setObject(primaryKey, "attributesUsedForLocking");
        }
        plist->setObject(properties, "classProperties");
        model->_addEntityWithPropertyList(plist);
    }
    addRelationshipsForForeignKeys(model, foreignKeys);
    return model;
}
