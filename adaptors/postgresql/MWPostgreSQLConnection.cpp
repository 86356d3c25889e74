// MWPostgreSQLConnection.cpp - connecting, prepared statements, pipelines, errors and key blocks.
#include "adaptors/postgresql/MWPostgreSQLConnection.h"

#include "adaptor/MWAdaptorException.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <charconv>

namespace mwpostgresql {

namespace {

// Connection dictionary key -> libpq keyword, after "connectionString".
constexpr std::pair<std::string_view, const char*> settingKeys[] = {
    {"host", "host"}, {"port", "port"}, {"databaseName", "dbname"}, {"userName", "user"}, {"password", "password"}};

// A missing dictionary or key gives an empty string, which callers treat as not set. A value that
// is no string is taken by its description, so a port given as the number 5432 becomes "5432".
std::string settingText(const BXDictionary* dictionary, std::string_view key) {
    BXObject* value = dictionary ? dictionary->objectForKey(key) : nullptr;
    if (!value) return {};
    if (auto string = BXCast<BXString>(value)) return string->utf8();
    return value->description()->utf8();
}

// The text of libpq's message without the trailing line break.
std::string trimmed(const char* message) {
    std::string text(message ? message : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The password of a connection string libpq can read ("" when it has none or cannot be read).
std::string passwordInConnectionString(const std::string& connectionString) {
    std::string password;
    // Gives null for a string that cannot be parsed; the loop then does nothing, and freeing null
    // is allowed. Otherwise the array ends with an entry whose keyword is null, and options that
    // are not set have a null value.
    PQconninfoOption* options = PQconninfoParse(connectionString.c_str(), nullptr);
    for (PQconninfoOption* option = options; option && option->keyword; ++option)
        if (option->val && std::string_view(option->keyword) == "password") password = option->val;
    PQconninfoFree(options);
    return password;
}

void replaceAll(std::string& text, std::string_view secret, std::string_view mask) {
    // An empty text is found at every position, so a setting that is not given must stop here.
    if (secret.empty()) return;
    // The search goes on behind the inserted mask. With the secret "password" and the mask "(the
    // password)", searching from the same place would find the secret in the mask again without
    // end.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size()))
        text.replace(at, secret.size(), mask);
}

// Upper limit of the doubling in nextKeyFromSequence(). Keys still unused when the connection
// closes are gaps in the sequence, so this also limits the size of a gap.
constexpr long long largestKeyBlock = 1024;
// Statements sent before their results are read: the server stops reading while the results it
// writes wait to be read, so a pipeline of any length would block both sides.
constexpr size_t pipelinePart = 1000;

}  // namespace

// Order matters: libpq lets a later keyword replace an earlier one, so separate settings win over
// the same ones in the connection string. The string travels as "dbname", which libpq expands when
// asked to, as the constructor does.
std::vector<std::pair<std::string, std::string>> connectionKeywords(const BXDictionary* dictionary) {
    std::vector<std::pair<std::string, std::string>> keywords;
    std::string connectionString = settingText(dictionary, "connectionString");
    if (!connectionString.empty()) keywords.emplace_back("dbname", connectionString);
    for (const auto& [key, keyword] : settingKeys) {
        std::string value = settingText(dictionary, key);
        if (!value.empty()) keywords.emplace_back(keyword, value);
    }
    // Used by libpq when neither the connection string nor the environment names an application.
    keywords.emplace_back("fallback_application_name", "MWAccess");
    return keywords;
}

// Gives a text for error messages, such as "host=db1 port=5432", with passwords left out. A
// connection string that cannot be parsed is replaced by a fixed text instead of being quoted, as
// a password could stand anywhere in it.
std::string connectionDescription(const BXDictionary* dictionary) {
    std::string text;
    std::string connectionString = settingText(dictionary, "connectionString");
    if (!connectionString.empty()) {
        // The string's own password, if it has one, is left out with the key.
        PQconninfoOption* options = PQconninfoParse(connectionString.c_str(), nullptr);
        for (PQconninfoOption* option = options; option && option->keyword; ++option) {
            if (!option->val || std::string_view(option->keyword) == "password") continue;
            text += text.empty() ? "" : " ";
            text += option->keyword;
            text += '=';
            text += option->val;
        }
        PQconninfoFree(options);
        if (!options) text = "(a connection string libpq cannot read)";
    }
    for (const auto& [key, keyword] : settingKeys) {
        if (key == "password") continue;
        std::string value = settingText(dictionary, key);
        if (value.empty()) continue;
        text += text.empty() ? "" : " ";
        text += keyword;
        text += '=';
        text += value;
    }
    return text.empty() ? std::string("(libpq's defaults)") : text;
}

SecretMask::SecretMask(const BXDictionary* connectionDictionary)
    : _password(settingText(connectionDictionary, "password")),
      _connectionString(settingText(connectionDictionary, "connectionString")),
      _passwordInString(passwordInConnectionString(_connectionString)) {}

// libpq quotes what it cannot read of a connection string: the whole of it, or a piece such as a
// badly percent-encoded password. When connecting, every quoted piece of the string longer than
// one character is masked (a single one names the character at fault); later messages are the
// server's, whose quoted names may happen to appear in the string. Then the string and the
// passwords are masked wherever they appear.
std::string SecretMask::operator()(std::string message, bool connecting) const {
    if (connecting && !_connectionString.empty()) {
        // Walks through the message from one pair of quotes to the next. A quoted piece that is
        // not in the connection string, such as a host given as a separate setting, stays
        // readable.
        for (size_t open = message.find('"'); open != std::string::npos; open = message.find('"', open + 1)) {
            size_t close = message.find('"', open + 1);
            if (close == std::string::npos) break;
            std::string_view quoted = std::string_view(message).substr(open + 1, close - open - 1);
            if (quoted.size() < 2 || _connectionString.find(quoted) == std::string::npos) {
                open = close;
                continue;
            }
            std::string_view mask = quoted == _connectionString ? "(the connection string)" : "(part of the connection string)";
            message.replace(open + 1, quoted.size(), mask);
            // Moves to the closing quote, whose place has shifted with the length of the mask, so
            // that the search goes on after this pair.
            open += mask.size() + 1;
        }
    }
    // The whole string goes first. Masking the password before it would change the string inside
    // the message, and the rest of it would no longer be found.
    replaceAll(message, _connectionString, "(the connection string)");
    replaceAll(message, _password, "(the password)");
    replaceAll(message, _passwordInString, "(the password)");
    return message;
}

Connection::Connection(const BXDictionary* connectionDictionary) : _mask(connectionDictionary) {
    auto keywords = connectionKeywords(connectionDictionary);
    std::vector<const char*> names, values;
    // The arrays hold pointers into the keyword strings, so "keywords" has to live until the
    // connection call returns.
    for (const auto& [name, value] : keywords) {
        names.push_back(name.c_str());
        values.push_back(value.c_str());
    }
    names.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument lets libpq expand a connection string given as "dbname". Both arrays end
    // with a null pointer, which is how libpq finds their length.
    _conn = PQconnectdbParams(names.data(), values.data(), 1);
    if (!_conn || PQstatus(_conn) != CONNECTION_OK) {
        // The message belongs to the connection object, so it is copied and masked before
        // PQfinish() frees it.
        std::string reason = _conn ? _mask(trimmed(PQerrorMessage(_conn)), true) : std::string("out of memory");
        PQfinish(_conn);
        _conn = nullptr;
        BXException::raise(MWGeneralAdaptorException, "cannot connect to the PostgreSQL server (%s): %s",
                           connectionDescription(connectionDictionary), reason);
    }
    // Fixes the text form of values, so that it does not depend on the defaults of the server or
    // the role: ISO dates in UTC, UTF-8 text, and floating-point numbers with enough digits to be
    // read back unchanged. The server stops at the first setting that fails, and PQexec gives the
    // last result, so one check covers them all.
    Result settings(PQexec(_conn, "SET client_encoding TO 'UTF8'; SET DateStyle TO ISO; SET TimeZone TO 'UTC'; "
                                  "SET IntervalStyle TO iso_8601; SET extra_float_digits TO 3; "
                                  "SET client_min_messages TO warning"));
    check(settings, "setting up the session");
}

Connection::~Connection() { PQfinish(_conn); }

// Does not return. The reason is put together from the server's message, its detail, the SQLSTATE
// and the activity. A duplicate key reads like "duplicate key value violates ... (Key (id)=(7)
// already exists.) (SQLSTATE 23505), while running a statement: INSERT ...". Without a result, or
// with an empty message in it, the connection's own message is used.
void Connection::raise(const PGresult* result, std::string_view doing, std::string_view statement) {
    std::string state, message;
    if (result) {
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        state = code ? code : "";
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        message = primary ? primary : trimmed(PQresultErrorMessage(result));
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
            message += " (";
            message += detail;
            message += ")";
        }
    }
    if (message.empty()) message = trimmed(PQerrorMessage(_conn));
    message = _mask(std::move(message), false);
    // Has to come before the reason is chosen, which reads _lost. The flag is set here and not
    // cleared, so a loss noticed earlier still counts.
    if (PQstatus(_conn) != CONNECTION_OK) _lost = true;
    std::string reason;
    if (state == "40001") reason = "serialization failure: ";
    else if (state == "40P01") reason = "deadlock: ";
    else if (_lost) reason = "the connection to the PostgreSQL server was lost: ";
    reason += message;
    if (!state.empty()) reason += " (SQLSTATE " + state + ")";
    reason += ", while ";
    reason += doing;
    if (!statement.empty()) {
        reason += ": ";
        reason += statement;
    }
    // The user info carries the message, the SQLSTATE and the statement separately, so that a
    // handler can test the state without parsing the reason. Keys without a value are left out.
    auto info = make<BXMutableDictionary>();
    info->setObject(BXStr(message), "PostgreSQLErrorMessage");
    if (!state.empty()) info->setObject(BXStr(state), "PostgreSQLSQLState");
    if (!statement.empty()) info->setObject(BXStr(statement), "PostgreSQLStatement");
    BXException::raiseWithReason(MWGeneralAdaptorException, reason, info);
}

void Connection::check(const Result& result, std::string_view doing, std::string_view statement) {
    // libpq gives no result at all when it runs out of memory or cannot send, which counts as a
    // fatal error.
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    raise(result.get(), doing, statement);
}

Result Connection::execute(std::string_view text) {
    std::string statement(text);
    Result result(PQexec(_conn, statement.c_str()));
    check(result, "running a statement", statement);
    return result;
}

// Each text is prepared once per connection and found again by the exact text, so statements that
// differ only in bound values share one plan name. A text the server refuses is not remembered,
// and the next use tries again.
const std::string& Connection::prepared(const std::string& text) {
    auto found = _prepared.find(text);
    if (found != _prepared.end()) return found->second;
    std::string name = "mw_" + std::to_string(_prepared.size() + 1);
    // No parameter types are given, so the server infers them from the statement.
    Result result(PQprepare(_conn, name.c_str(), text.c_str(), 0, nullptr));
    check(result, "preparing a statement", text);
    return _prepared.emplace(text, std::move(name)).first->second;
}

Result Connection::executePrepared(const std::string& text, Parameters& parameters) {
    const std::string& name = prepared(text);
    // The last argument asks for results in text form, which the code that parses keys and row
    // values relies on.
    Result result(PQexecPrepared(_conn, name.c_str(), parameters.count(), parameters.values(), parameters.lengths(),
                                 parameters.formats(), 0));
    check(result, "running a statement", text);
    return result;
}

// In pipeline mode each statement's result is followed by none, which marks its end.
void Connection::skipResultEnd() {
    // A result where none should be means that replies and statements no longer match. Raising is
    // the way out, as later results would be credited to the wrong statements.
    if (PGresult* extra = PQgetResult(_conn)) {
        PQclear(extra);
        _lost = PQstatus(_conn) != CONNECTION_OK;
        raise(nullptr, "reading the results of a batch of statements");
    }
}

long Connection::runPipeline(std::vector<PipelineEntry>& entries, const std::function<bool(size_t)>& build) {
    // Two parts in flight: the next part is built and sent while the server runs the one before,
    // whose results are read afterwards.
    long failed = -1;
    // With 2500 entries and parts of 1000, entries 0 to 999 and 1000 to 1999 are sent, then the
    // first part is read. The last 500 are sent before the second part is read, and the third is
    // read at the end. After a failure nothing more is built or sent, but parts already sent are
    // still read, since unread results would block leaving pipeline mode.
    size_t count = entries.size(), sent = 0;
    std::vector<std::pair<size_t, size_t>> unread;
    try {
        while (true) {
            if (failed < 0 && sent < count) {
                size_t end = std::min(count, sent + pipelinePart), built = sent;
                while (built < end && build(built)) ++built;
                // If entry 3 of 5 cannot be made, entries 0 to 2 are still sent and count becomes
                // 3. The entries are cut to that size at the end, which tells the caller how far
                // the run went.
                if (built < end) count = end = built;  // the run ends before the statement that could not be made
                if (end > sent) {
                    sendPipelinePart(entries, sent, end);
                    unread.emplace_back(sent, end);
                    sent = end;
                }
            }
            if (unread.empty()) break;
            if (unread.size() < 2 && failed < 0 && sent < count) continue;
            long partFailed = readPipelinePart(entries, unread.front().first, unread.front().second);
            // Keeps the earliest failure. Errors in a later part are usually a consequence of it.
            if (failed < 0) failed = partFailed;
            unread.erase(unread.begin());
        }
    } catch (const BXException&) {
        _preparing.clear();
        throw;
    }
    _preparing.clear();
    entries.resize(count);
    if (PQpipelineStatus(_conn) != PQ_PIPELINE_OFF && !PQexitPipelineMode(_conn)) {
        _lost = PQstatus(_conn) != CONNECTION_OK;
        raise(nullptr, "leaving pipeline mode");
    }
    return failed;
}

void Connection::sendPipelinePart(std::vector<PipelineEntry>& entries, size_t begin, size_t end) {
    // Entered with the first part and kept for the others; runPipeline() leaves the mode once all
    // results are read.
    if (PQpipelineStatus(_conn) == PQ_PIPELINE_OFF && !PQenterPipelineMode(_conn)) raise(nullptr, "entering pipeline mode");
    // Statements new to the connection are prepared inside the pipeline; each answers a result
    // of its own before the statement's.
    bool sent = true;
    for (size_t i = begin; i < end && sent; ++i) {
        const std::string& text = *entries[i].text;
        const std::string* name;
        if (auto known = _prepared.find(text); known != _prepared.end()) {
            name = &known->second;
        } else if (auto pending = _preparing.find(text); pending != _preparing.end()) {
            // Another entry has already sent the prepare for this text, but its answer is unread.
            // The name can be used at once, because the server handles the messages in order.
            name = &pending->second;
        } else {
            entries[i].preparedName = "mw_" + std::to_string(_prepared.size() + _preparing.size() + 1);
            sent = PQsendPrepare(_conn, entries[i].preparedName.c_str(), text.c_str(), 0, nullptr);
            name = &_preparing.emplace(text, entries[i].preparedName).first->second;
        }
        Parameters& parameters = *entries[i].parameters;
        // Nothing more is sent after a failure, including the statement whose own prepare could
        // not be sent.
        sent = sent && PQsendQueryPrepared(_conn, name->c_str(), parameters.count(), parameters.values(),
                                           parameters.lengths(), parameters.formats(), 0);
    }
    // The sync ends the part: after an error the server skips what follows up to this point and
    // then resumes. It also gives the result that readPipelinePart() expects last.
    if (!sent || !PQpipelineSync(_conn)) {
        _lost = PQstatus(_conn) != CONNECTION_OK;
        raise(nullptr, "sending a batch of statements in pipeline mode");
    }
}

long Connection::readPipelinePart(std::vector<PipelineEntry>& entries, size_t begin, size_t end) {
    long failed = -1;
    for (size_t i = begin; i < end; ++i) {
        // A name is set on the entry that sent the prepare, and that entry has two answers to
        // read. Three inserts with one new text give prepare, insert, insert, insert. Reading must
        // follow exactly the order of sending.
        if (!entries[i].preparedName.empty()) {
            Result prepare(PQgetResult(_conn));
            skipResultEnd();
            ExecStatusType status = prepare ? PQresultStatus(prepare.get()) : PGRES_FATAL_ERROR;
            if (status == PGRES_COMMAND_OK) {
                // Recorded as soon as the server accepts it. A prepared statement belongs to the
                // session and outlasts a rollback, so it stays usable even if the rows of this
                // batch fail.
                _prepared.emplace(*entries[i].text, entries[i].preparedName);
            } else if (failed < 0 && status != PGRES_PIPELINE_ABORTED) {
                failed = static_cast<long>(i);
                // The error of the prepare stands for the whole entry, since the server then skips
                // the statement itself.
                entries[i].result = std::move(prepare);
            }
        }
        Result result(PQgetResult(_conn));
        skipResultEnd();
        ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        // The server skipped this statement because of an earlier error. It is not a failure of
        // its own, and the entry is left without a result unless its prepare failed.
        if (status == PGRES_PIPELINE_ABORTED) continue;
        if (failed < 0 && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failed = static_cast<long>(i);
        // Results are kept up to and including the first failure of the part. An error already
        // stored from the prepare is not overwritten.
        if ((failed < 0 || failed == static_cast<long>(i)) && !entries[i].result) entries[i].result = std::move(result);
    }
    // The sync's own result ends the part.
    Result sync(PQgetResult(_conn));
    // Without the sync the replies do not match what was sent, so no outcome of this part can be
    // relied on and the whole call raises.
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
        _lost = PQstatus(_conn) != CONNECTION_OK;
        raise(nullptr, "reading the results of a batch of statements");
    }
    return failed;
}

// Hands out keys from a block and asks the server when the block is used up. Block sizes go 1, 2,
// 4 and so on up to 1024, so a single new row takes one key while a large import soon needs one
// round trip per 1024 keys.
long long Connection::nextKeyFromSequence(const std::string& sequence) {
    KeyBlock& block = _keyBlocks[sequence];
    if (block.next == block.keys.size()) {
        block.size = block.size == 0 ? 1 : std::min(block.size * 2, largestKeyBlock);
        // One row is generated per key, and nextval runs for each. The block size is part of the
        // text, so each size is prepared separately, at most eleven of them, and all sequences
        // share these statements because the name is a parameter.
        std::string text = "SELECT nextval($1::regclass) FROM generate_series(1, " + std::to_string(block.size) + ")";
        Parameters parameters;
        parameters.add(BXStr(sequence), nullptr);
        // A sequence name is text here, never part of the statement.
        Result result = executePrepared(text, parameters);
        block.keys.clear();
        block.next = 0;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            long long key = 0;
            const char* value = PQgetvalue(result.get(), row, 0);
            // The length is passed explicitly, so parsing does not depend on a terminating
            // character.
            std::from_chars(value, value + PQgetlength(result.get(), row, 0), key);
            block.keys.push_back(key);
        }
        if (block.keys.empty()) BXException::raise(MWGeneralAdaptorException, "sequence \"%s\" gave no key", sequence);
    }
    return block.keys[block.next++];
}

}  // namespace mwpostgresql
