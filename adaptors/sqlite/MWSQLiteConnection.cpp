// MWSQLiteConnection.cpp - opening the database, the statement cache, errors and key blocks.
#include "adaptors/sqlite/MWSQLiteConnection.h"

#include "adaptors/sqlite/MWSQLiteFunctions.h"

#include "adaptor/MWAdaptorException.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"

#include <algorithm>

namespace {

// Statements kept at most; past it the idle ones are finalised (texts that embed literals,
// when bind variables are off, would otherwise grow the cache without end).
constexpr size_t maximumStatements = 512;
// Blocks double up to this size. A larger limit means fewer updates of the key table but bigger
// gaps, since keys left in a block are lost with the connection object.
constexpr long long largestKeyBlock = 1024;

// Judges what follows the first statement of a text: spaces, line ends and further semicolons are
// nothing, anything else, even an SQL comment, counts as more text.
bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == ';'; });
}

}  // namespace

MWSQLiteConnection::MWSQLiteConnection(const MWSQLiteSettings& settings) : _settings(settings) {
    int flags = settings.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must
    // not use it at the same time.
    int rc = sqlite3_open_v2(settings.path.c_str(), &_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which carries the message and has to be
        // closed. Both message and code are copied before the close; without a handle, the result
        // code has to explain the failure.
        std::string message = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        int code = _db ? sqlite3_extended_errcode(_db) : rc;
        sqlite3_close(_db);
        _db = nullptr;
        BXException::raiseWithReason(MWGeneralAdaptorException,
                                     "cannot open the SQLite database \"" + settings.path + "\": " + message +
                                         " (SQLite code " + std::to_string(code) + ")",
                                     BXDictionary::dictionaryWithPairs(
                                         {{BXStr("SQLiteErrorCode"), BXNumber::numberWithInt(code)},
                                          {BXStr("SQLiteErrorMessage"), BXStr(message)}}));
    }
    // From here on calls return codes such as 787 for a broken foreign key instead of the plain
    // 19, which the channel depends on to name the keys.
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, std::max(settings.busyTimeout, 0));
    try {
        // Reading the schema is what tells a database from any other file.
        execute("SELECT count(*) FROM sqlite_schema");
        // Foreign key enforcement is a setting of each connection and cannot change inside a
        // transaction, so it is made at opening.
        execute("PRAGMA foreign_keys = ON");
        execute("PRAGMA case_sensitive_like = ON");
        mwsqlite::registerFunctions(_db);
        if (!settings.journalMode.empty()) {
            sqlite3_stmt* statement = statementForText("PRAGMA journal_mode = " + settings.journalMode);
            step(statement);
            sqlite3_reset(statement);
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so its work is repeated here.
        // Statements go first, because sqlite3_close refuses a connection that still has some.
        for (auto& [text, statement] : _statements) sqlite3_finalize(statement);
        sqlite3_close(_db);
        throw;
    }
}

MWSQLiteConnection::~MWSQLiteConnection() {
    for (auto& [text, statement] : _statements) sqlite3_finalize(statement);
    sqlite3_close(_db);
}

void MWSQLiteConnection::raise(int code, std::string_view doing, std::string_view statement) {
    // The low byte of an extended code is its primary code: 517 & 0xff is 5, SQLITE_BUSY.
    // Comparing low bytes tells whether the connection's last error is the one being reported.
    int extended = sqlite3_extended_errcode(_db);
    // The connection's last error belongs to this failure unless the code says otherwise.
    std::string message = (extended & 0xff) == (code & 0xff) ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
    if ((extended & 0xff) != (code & 0xff)) extended = code;
    std::string reason;
    if ((extended & 0xff) == SQLITE_BUSY)
        reason = "the SQLite database \"" + _settings.path + "\" stayed locked by another connection for the busy timeout of " +
                 std::to_string(_settings.busyTimeout) + " ms while " + std::string(doing) + ": " + message;
    else
        reason = std::string(doing) + " in the SQLite database \"" + _settings.path + "\" failed: " + message;
    reason += " (SQLite code " + std::to_string(extended) + ")";
    if (!statement.empty()) reason += " in \"" + std::string(statement) + "\"";
    auto info = make<BXMutableDictionary>();
    info->setObject(BXNumber::numberWithInt(extended), "SQLiteErrorCode");
    info->setObject(BXStr(message), "SQLiteErrorMessage");
    if (!statement.empty()) info->setObject(BXStr(statement), "SQLiteStatement");
    // SQLite rolls a transaction back by itself after some failures (a full disk, an I/O error).
    if (_transactionOpen && _lostTransaction.empty() && sqlite3_get_autocommit(_db)) {
        _lostTransaction = reason;
        reason += "; SQLite rolled the transaction back, none of its changes are kept";
        info->setObject(BXNumber::numberWithBool(true), "SQLiteTransactionRolledBack");
    }
    BXException::raiseWithReason(MWGeneralAdaptorException, reason, info);
}

void MWSQLiteConnection::raiseLostTransaction(std::string_view doing) const {
    BXException::raiseWithReason(MWGeneralAdaptorException,
                                 "cannot " + std::string(doing) + ": SQLite rolled back the transaction of the SQLite database \"" +
                                     _settings.path + "\" after " + _lostTransaction +
                                     "; roll the transaction back before anything else",
                                 BXDictionary::dictionaryWithPairs(
                                     {{BXStr("SQLiteTransactionRolledBack"), BXNumber::numberWithBool(true)}}));
}

sqlite3_stmt* MWSQLiteConnection::statementForText(std::string_view text) {
    auto [first, last] = _statements.equal_range(text);
    for (auto found = first; found != last; ++found) {
        sqlite3_stmt* statement = found->second;
        // A text can have several statements, because one in the middle of its rows cannot be
        // shared; a second cursor with the same SQL gets its own. An idle one is handed out reset
        // and with no values bound.
        if (sqlite3_stmt_busy(statement)) continue;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return statement;
    }
    if (_statements.size() >= maximumStatements) {
        // Holders of statement pointers compare this number to learn that theirs may be gone. Busy
        // statements survive the clearing, so the cache can stay above the limit while many
        // fetches run.
        ++_statementGeneration;
        std::erase_if(_statements, [](const auto& entry) {
            if (sqlite3_stmt_busy(entry.second)) return false;
            sqlite3_finalize(entry.second);
            return true;
        });
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(_db, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) raise(rc, "preparing a statement", text);
    if (!statement) {
        BXException::raiseWithReason(MWGeneralAdaptorException, "the statement \"" + std::string(text) + "\" is empty");
    }
    if (tail && !isBlank(std::string_view(tail, text.data() + text.size() - tail))) {
        sqlite3_finalize(statement);
        BXException::raiseWithReason(MWGeneralAdaptorException,
                                     "the statement \"" + std::string(text) + "\" holds more than one statement");
    }
    _statements.emplace(std::string(text), statement);
    return statement;
}

int MWSQLiteConnection::step(sqlite3_stmt* statement) {
    // Outside a transaction the statement would run, and commit, on its own.
    if (!_lostTransaction.empty()) raiseLostTransaction("run \"" + std::string(sqlite3_sql(statement)) + "\"");
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    // Resetting makes the cached statement idle again and keeps the connection's error for raise
    // to read. Callers therefore only ever see SQLITE_ROW or SQLITE_DONE.
    sqlite3_reset(statement);
    raise(rc, "running a statement", sqlite3_sql(statement));
}

void MWSQLiteConnection::execute(std::string_view text) {
    sqlite3_stmt* statement = statementForText(text);
    while (step(statement) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
}

long long MWSQLiteConnection::nextKeyFromTable(const std::string& keyTable, const std::string& table,
                                               const std::string& keyColumn) {
    KeyBlock& block = _keyBlocks[keyTable];
    // Keys of the current block are given out from memory. A used-up block is followed by one of
    // twice the size: 0 becomes 1, then 2, 4 and so on up to 1024.
    if (block.next < block.end) return block.next++;
    long long size = std::clamp(block.size * 2, 1LL, largestKeyBlock);
    // The largest stored key is one look-up in the primary key's index.
    std::string next = table.empty() ? std::string("NEXT_KEY")
                                     : "max(NEXT_KEY, (SELECT COALESCE(MAX(" + keyColumn + "), 0) + 1 FROM " + table + "))";
    // One UPDATE both reserves the block and reads its start, so two connections cannot get the
    // same keys. With NEXT_KEY 5, a largest stored key of 20 and a size of 4, it stores 25 and
    // returns 21.
    sqlite3_stmt* statement = statementForText("UPDATE " + keyTable + " SET NEXT_KEY = " + next + " + ?1 RETURNING NEXT_KEY - ?1");
    sqlite3_bind_int64(statement, 1, size);
    if (step(statement) != SQLITE_ROW) {
        sqlite3_reset(statement);
        BXException::raiseWithReason(MWGeneralAdaptorException, "the primary-key table " + keyTable + " of the SQLite database \"" +
                                                                     _settings.path + "\" holds no row");
    }
    // The column must be read before the next step, which makes its value invalid.
    long long first = sqlite3_column_int64(statement, 0);
    while (step(statement) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
    // The first key is returned at once, so the block starts one later: from 21 with size 4 it
    // holds 22 to 24, and `end`, 25, is not given out.
    block = {first + 1, first + size, size};
    return first;
}
