// MWSQLiteConnection.h - one open SQLite database: its prepared statements, its errors, its key blocks.
//
// An SQLite adaptor context owns one connection, opened when its first channel opens and closed
// with the context; its channels share it. The connection
//
// - opens the file of the connection dictionary (created when missing unless read-only), checks
//   that it is a database, turns foreign keys on (`PRAGMA foreign_keys`), makes LIKE match case
//   (the case-insensitive match writes upper() itself), sets the journal mode when one is given
//   and waits up to the busy timeout when another connection holds the lock;
// - keeps one prepared statement per statement text, reset and re-bound for each use, so a
//   statement is compiled once however often a channel runs it;
// - raises every failure as MWGeneralAdaptorException with SQLite's message and extended code
//   (user info "SQLiteErrorCode", "SQLiteErrorMessage" and, for a statement, "SQLiteStatement");
// - hands out primary keys from the entity's key table (made by schema generation, one row
//   holding the next key) in blocks that grow from 1 to 1024 keys, so a batch of inserts pays a
//   key statement only now and then. Taking a block is one UPDATE, which SQLite runs under its
//   write lock, so two processes never get the same keys. A rollback forgets the blocks taken,
//   since the UPDATE that took them was undone. A block never starts at or below the largest key
//   the entity's table holds, so rows written with keys of their own (by another program, or
//   with SQLite's rowid) are never handed out again;
// - notices when SQLite ends a transaction by itself: a full disk, an I/O error or a lack of
//   memory can make SQLite roll the whole transaction back. While the context counts a
//   transaction open (`setTransactionOpen`), a failure after which SQLite is back in autocommit
//   marks the transaction lost and says so in its reason; every later statement is refused until
//   the context has rolled the transaction back, so none of them runs, and commits, on its own.
//
// Used by one thread at a time, like the context that owns it.
#ifndef ADAPTORS_SQLITE_MWSQLITECONNECTION_H
#define ADAPTORS_SQLITE_MWSQLITECONNECTION_H

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct MWSQLiteSettings {
    std::string path;         // the database file, resolved
    bool readOnly = false;
    int busyTimeout = 5000;   // milliseconds
    std::string journalMode;  // empty: the file's own
};

class MWSQLiteConnection {
public:
    // Opens the database; raises MWGeneralAdaptorException naming the path when the file cannot
    // be opened or is not a database.
    explicit MWSQLiteConnection(const MWSQLiteSettings& settings);
    ~MWSQLiteConnection();
    MWSQLiteConnection(const MWSQLiteConnection&) = delete;
    MWSQLiteConnection& operator=(const MWSQLiteConnection&) = delete;

    sqlite3* handle() const { return _db; }
    const MWSQLiteSettings& settings() const { return _settings; }

    // The prepared statement of the text, compiled on first use, reset and without bindings;
    // another one of the same text while that one is still fetching for another channel.
    // Raises for text SQLite cannot compile or that holds more than one statement.
    sqlite3_stmt* statementForText(std::string_view text);
    // Goes up each time idle statements are finalised: a statement kept outside the cache is
    // valid while the generation it was taken in lasts.
    uint64_t statementGeneration() const { return _statementGeneration; }
    // Steps the statement: SQLITE_ROW or SQLITE_DONE; anything else resets it and raises.
    int step(sqlite3_stmt* statement);
    // Runs a statement that answers no rows.
    void execute(std::string_view text);

    // Whether the context counts a transaction open; either way the lost mark is cleared.
    void setTransactionOpen(bool open) {
        _transactionOpen = open;
        _lostTransaction.clear();
    }
    // Whether SQLite rolled back the transaction the context counts open.
    bool isTransactionLost() const { return !_lostTransaction.empty(); }
    // Raises MWGeneralAdaptorException saying that SQLite rolled the transaction back, and why.
    [[noreturn]] void raiseLostTransaction(std::string_view doing) const;

    // Raises MWGeneralAdaptorException for the result code, with SQLite's message, the code, what
    // was being done and the statement when there is one.
    [[noreturn]] void raise(int code, std::string_view doing, std::string_view statement = {});

    // The next primary key of the key table, `keyTable` quoted for SQL (a block is taken when the
    // last is used up): above every key in the column `keyColumn` of `table`, both quoted, when
    // they are given.
    long long nextKeyFromTable(const std::string& keyTable, const std::string& table, const std::string& keyColumn);
    // Forgets every key block: the transaction that took them was rolled back.
    void forgetKeyBlocks() { _keyBlocks.clear(); }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
    };
    struct KeyBlock {
        long long next = 0;
        long long end = 0;   // one past the last key of the block
        long long size = 0;  // the size of the last block taken
    };

    MWSQLiteSettings _settings;
    sqlite3* _db = nullptr;
    std::unordered_multimap<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> _statements;
    std::unordered_map<std::string, KeyBlock> _keyBlocks;
    uint64_t _statementGeneration = 0;
    bool _transactionOpen = false;
    // The reason of the failure after which SQLite had rolled back the open transaction.
    std::string _lostTransaction;
};

#endif
