// MWSQLiteForeignKeys.cpp - the names of foreign keys, read from the pragmas and the tables' SQL.
#include "adaptors/sqlite/MWSQLiteForeignKeys.h"

#include "adaptors/sqlite/MWSQLiteConnection.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace mwsqlite {

namespace {

std::string text(sqlite3_stmt* statement, int column) {
    const unsigned char* value = sqlite3_column_text(statement, column);
    return value ? reinterpret_cast<const char*>(value) : "";
}

// The sizes are compared first because sqlite3_strnicmp looks at no more than the given count, so
// "DEPT" would otherwise match the start of "DEPTS".
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

// The name token at `at` (bare, or quoted with "", `` or []), without its quotes; `at` moves past it.
std::string nameAt(const std::string& sql, size_t& at) {
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
    if (at >= sql.size()) return {};
    char open = sql[at];
    if (open == '"' || open == '`' || open == '[') {
        char close = open == '[' ? ']' : open;
        size_t end = sql.find(close, at + 1);
        std::string name = sql.substr(at + 1, end - at - 1);
        // A quote that is never closed takes the rest of the text as the name and puts `at` at the
        // end, so the scan stops.
        at = end == std::string::npos ? sql.size() : end + 1;
        return name;
    }
    size_t start = at;
    while (at < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_')) ++at;
    return sql.substr(start, at - start);
}

size_t findWord(const std::string& sql, std::string_view word, size_t from) {
    for (size_t at = from; at + word.size() <= sql.size(); ++at)
        if (sameName(std::string_view(sql).substr(at, word.size()), word)) return at;
    return std::string::npos;
}

// The named foreign-key constraints of a CREATE TABLE statement, with the table each refers to.
std::vector<std::pair<std::string, std::string>> namedForeignKeys(const std::string& sql) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (size_t at = findWord(sql, "CONSTRAINT", 0); at != std::string::npos; at = findWord(sql, "CONSTRAINT", at)) {
        at += 10;
        std::string name = nameAt(sql, at);
        // The keyword is read through a copy, so `at` stays just after the name and the next
        // search starts there, also when the constraint is a CHECK or UNIQUE one.
        size_t kind = at;
        std::string keyword = nameAt(sql, kind);
        if (!sameName(keyword, "FOREIGN")) continue;
        size_t references = findWord(sql, "REFERENCES", kind);
        if (references == std::string::npos) break;
        size_t parentAt = references + 10;
        keys.emplace_back(name, nameAt(sql, parentAt));
    }
    return keys;
}

}  // namespace

std::string foreignKeyNames(MWSQLiteConnection& connection, std::string_view table, bool referringToTable) {
    // Each (child table, its SQL, parent table) of the foreign keys in question.
    sqlite3_stmt* statement = connection.statementForText(
        referringToTable ? "SELECT m.name, m.sql, f.\"table\", group_concat(f.\"from\") FROM sqlite_schema m, "
                           "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND f.\"table\" = ?1 COLLATE NOCASE "
                           "GROUP BY m.name, f.id"
                         : "SELECT m.name, m.sql, f.\"table\", group_concat(f.\"from\") FROM sqlite_schema m, "
                           "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE "
                           "GROUP BY m.name, f.id");
    // SQLite copies the name, since the binding outlasts the reset below while `table` need only
    // live for this call.
    sqlite3_bind_text(statement, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    std::vector<std::string> names;
    // Two keys to the same parent each match both names, so duplicates are dropped here.
    auto add = [&](std::string name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    while (connection.step(statement) == SQLITE_ROW) {
        std::string child = text(statement, 0), parent = text(statement, 2);
        bool found = false;
        for (const auto& [name, references] : namedForeignKeys(text(statement, 1)))
            if (sameName(references, parent)) {
                add(name);
                found = true;
            }
        // group_concat joins the columns of a compound key with a comma, as in "CHILD (A,B)
        // REFERENCES PARENT".
        if (!found) add(child + " (" + text(statement, 3) + ") REFERENCES " + parent);
    }
    // Ends the read, which would otherwise stay open on the connection.
    sqlite3_reset(statement);
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

}  // namespace mwsqlite
