// MWThrowawaySchema.h - a schema of its own on the throwaway server for each test that makes
// tables, so that tests run side by side and repeated on one server.
//
// The server is the one tests/postgresql/server.sh starts (its socket directory in
// MW_POSTGRESQL_SOCKET_DIR); without it `freshPostgreSQLSchema` reports a failure and answers none.
#ifndef TESTS_POSTGRESQL_MWTHROWAWAYSCHEMA_H
#define TESTS_POSTGRESQL_MWTHROWAWAYSCHEMA_H

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "plinth/Plinth.h"
#include "sql/MWSQLExpression.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Runs statements as the cluster's superuser, in database "postgres" of the server at `socket`.
inline void runAsPostgreSQLSuperuser(const std::string& socket, std::initializer_list<std::string> statements) {
    Ref<MWAdaptor> admin = MWAdaptor::adaptorWithName(BXStr("PostgreSQL"));
    admin->setConnectionDictionary(BXDictionary::dictionaryWithPairs(
        {{BXStr("host"), BXStr(socket)}, {BXStr("databaseName"), BXStr("postgres")}, {BXStr("userName"), BXStr("mw")}}));
    Ref<MWAdaptorChannel> channel = admin->createAdaptorContext()->createAdaptorChannel();
    channel->openChannel();
    for (const std::string& statement : statements)
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr(statement), admin->expressionClass()));
    channel->closeChannel();
}

// The schema that a connection dictionary of freshPostgreSQLSchema puts first on the search path.
inline std::string postgreSQLSchemaOf(BXDictionary* connection) {
    std::string text = BXCast<BXString>(connection->objectForKey(std::string_view("connectionString")))->utf8();
    size_t start = text.find("search_path=") + 12;
    return text.substr(start, text.find('\'', start) - start);
}

// The connection dictionary of a new schema, first on its search path; none without a server.
inline Ref<BXDictionary> freshPostgreSQLSchema(std::string_view prefix) {
    const char* socket = std::getenv("MW_POSTGRESQL_SOCKET_DIR");
    if (!socket || !*socket) {
        ADD_FAILURE() << "MW_POSTGRESQL_SOCKET_DIR is not set: run beside the throwaway server "
                      << "(tests/postgresql/server.sh ctest ..., as ./run test does)";
        return nullptr;
    }
    static std::atomic<int> counter{0};
    std::string schema = std::string(prefix) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    runAsPostgreSQLSuperuser(socket, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema});
    return BXDictionary::dictionaryWithPairs({{BXStr("host"), BXStr(socket)},
                                              {BXStr("databaseName"), BXStr("postgres")},
                                              {BXStr("userName"), BXStr("mw")},
                                              {BXStr("connectionString"), BXStr("options='-c search_path=" + schema + "'")}});
}

inline void dropPostgreSQLSchema(BXDictionary* connection) {
    runAsPostgreSQLSuperuser(BXCast<BXString>(connection->objectForKey(std::string_view("host")))->utf8(),
                             {"DROP SCHEMA IF EXISTS " + postgreSQLSchemaOf(connection) + " CASCADE"});
}

#endif
