// MWPostgreSQLConnection.h - one libpq connection: its prepared statements, its errors, its key blocks.
//
// A PostgreSQL adaptor context owns one connection, opened when its first channel opens; its
// channels share it. The connection
//
// - connects with the connection settings as libpq keywords (a "connectionString" is expanded
//   first, the other keys override it), then sets the session to UTF-8, ISO dates and UTC, so
//   that text and instants read back exactly as written;
// - prepares each statement text once ("mw_1", "mw_2", ... on this connection) and runs the
//   prepared statement with its parameters for every later use;
// - runs a batch of statements in libpq's pipeline mode (`runPipeline`): all are sent, then
//   every result is read, so a batch waits for one round trip instead of one per statement;
// - raises every failure as MWGeneralAdaptorException with the server's message and SQLSTATE
//   (user info "PostgreSQLSQLState", "PostgreSQLErrorMessage" and, for a statement,
//   "PostgreSQLStatement"); a serialization failure or deadlock says so first ("serialization
//   failure: ...", "deadlock: ..."), and a connection that broke is marked lost;
// - hands out primary keys from sequences in blocks that grow from 1 to 1024 keys, each block
//   taken with one statement (nextval over a series), so a batch of inserts asks now and then.
//   Keys from a sequence are never given twice, also to other connections, and survive a
//   rollback unused.
//
// No password or connection string is shown by this class: libpq's messages, which may quote a
// connection string it cannot read, reach reasons and user info only through `SecretMask`.
// Used by one thread at a time, like the context that owns it.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLCONNECTION_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLCONNECTION_H

#include "adaptors/postgresql/MWPostgreSQLValues.h"

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class BXDictionary;

namespace mwpostgresql {

// Frees a result when it goes out of scope.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The libpq keywords and values of a connection dictionary, the password among them.
std::vector<std::pair<std::string, std::string>> connectionKeywords(const BXDictionary* dictionary);
// The settings as "key=value" text for logs and messages, without the password.
std::string connectionDescription(const BXDictionary* dictionary);

// Masks the password and the connection string of a connection dictionary out of libpq's
// messages, which may quote the connection string, or pieces of it, when they could not read it.
class SecretMask {
public:
    explicit SecretMask(const BXDictionary* connectionDictionary);
    // The message, masked; `connecting`: a message of connecting, quoted pieces of the string too.
    std::string operator()(std::string message, bool connecting) const;

private:
    std::string _password, _connectionString, _passwordInString;
};

class Connection {
public:
    // Connects; raises MWGeneralAdaptorException with libpq's reason when it cannot.
    explicit Connection(const BXDictionary* connectionDictionary);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* handle() const { return _conn; }
    // Whether the server went away (or the connection broke): nothing more can be sent.
    bool isLost() const { return _lost; }

    // Runs a statement without parameters and answers its result.
    Result execute(std::string_view text);
    // Runs the prepared statement of the text (prepared on first use) with the parameters.
    Result executePrepared(const std::string& text, Parameters& parameters);
    // Answers the name of the text's prepared statement, preparing it when new.
    const std::string& prepared(const std::string& text);

    // One statement of a pipeline and, once run, its outcome.
    struct PipelineEntry {
        const std::string* text = nullptr;
        Parameters* parameters = nullptr;
        std::string preparedName;  // when the statement is prepared in the pipeline
        Result result;             // set for a statement that ran
    };
    // Runs the statements in pipeline mode, a thousand to a part, each part closed by a sync:
    // `build(i)` makes entry i (false: the run ends before it, and `entries` is cut there) as
    // its part is about to be sent, and a part is sent before the results of the one before are
    // read, so the statements are made while the server runs. The first that failed is answered
    // by index (and its result kept); the server skips those after it, and no later part is
    // sent; -1 when all ran. A broken connection raises.
    long runPipeline(std::vector<PipelineEntry>& entries, const std::function<bool(size_t)>& build);

    // Raises MWGeneralAdaptorException for a failed result (none: the connection's message).
    [[noreturn]] void raise(const PGresult* result, std::string_view doing, std::string_view statement = {});
    // Raises unless the result's status is one of success.
    void check(const Result& result, std::string_view doing, std::string_view statement = {});

    // The next key of the sequence (a block is taken when the last one is used up).
    long long nextKeyFromSequence(const std::string& sequence);

private:
    void skipResultEnd();
    // Sends entries [begin, end) and a sync; reads their results and the sync's.
    void sendPipelinePart(std::vector<PipelineEntry>& entries, size_t begin, size_t end);
    long readPipelinePart(std::vector<PipelineEntry>& entries, size_t begin, size_t end);

    struct KeyBlock {
        std::vector<long long> keys;
        size_t next = 0;
        long long size = 0;  // the size of the last block taken
    };

    SecretMask _mask;
    PGconn* _conn = nullptr;
    bool _lost = false;
    std::unordered_map<std::string, std::string> _prepared;   // text -> statement name
    std::unordered_map<std::string, std::string> _preparing;  // the same, being prepared in a pipeline
    std::unordered_map<std::string, KeyBlock> _keyBlocks;
};

}  // namespace mwpostgresql

#endif
