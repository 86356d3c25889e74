// PostgreSQLAdaptorTest.cpp - the behaviour suite against the PostgreSQL adaptor, on the
// throwaway server that tests/postgresql/server.sh starts (its socket directory in
// MW_POSTGRESQL_SOCKET_DIR; without it every test fails, naming the variable). Each test works
// in a schema of its own, dropped when it ends, so tests run side by side and repeated on one
// server.
#include "AdaptorSuite.h"

#include "sql/MWSQLExpression.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

// Runs statements as the cluster's superuser, in database "postgres" of the server at `socket`.
void runAsSuperuser(const std::string& socket, std::initializer_list<std::string> statements) {
    Ref<MWAdaptor> admin = MWAdaptor::adaptorWithName(BXStr("PostgreSQL"));
    admin->setConnectionDictionary(BXDictionary::dictionaryWithPairs(
        {{BXStr("host"), BXStr(socket)}, {BXStr("databaseName"), BXStr("postgres")}, {BXStr("userName"), BXStr("mw")}}));
    Ref<MWAdaptorChannel> channel = admin->createAdaptorContext()->createAdaptorChannel();
    channel->openChannel();
    for (const std::string& statement : statements)
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr(statement), admin->expressionClass()));
    channel->closeChannel();
}

// The schema that a connection dictionary of postgresqlSchema puts first on the search path.
std::string schemaOf(BXDictionary* connection) {
    std::string text = BXCast<BXString>(connection->objectForKey(std::string_view("connectionString")))->utf8();
    size_t start = text.find("search_path=") + 12;
    return text.substr(start, text.find('\'', start) - start);
}

// A new schema, first on the search path of the connection answered.
Ref<BXDictionary> postgresqlSchema(const std::string&) {
    const char* socket = std::getenv("MW_POSTGRESQL_SOCKET_DIR");
    if (!socket || !*socket) {
        ADD_FAILURE() << "MW_POSTGRESQL_SOCKET_DIR is not set: run the adaptor suite beside the throwaway server "
                      << "(tests/postgresql/server.sh ctest ..., as ./run test does)";
        return nullptr;
    }
    static std::atomic<int> counter{0};
    std::string schema = "mw_suite_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    runAsSuperuser(socket, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema});
    return BXDictionary::dictionaryWithPairs({{BXStr("host"), BXStr(socket)},
                                              {BXStr("databaseName"), BXStr("postgres")},
                                              {BXStr("userName"), BXStr("mw")},
                                              {BXStr("connectionString"), BXStr("options='-c search_path=" + schema + "'")}});
}

void dropSchema(BXDictionary* connection) {
    runAsSuperuser(BXCast<BXString>(connection->objectForKey(std::string_view("host")))->utf8(),
                   {"DROP SCHEMA IF EXISTS " + schemaOf(connection) + " CASCADE"});
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, AdaptorSuite,
                         ::testing::Values(AdaptorUnderTest{"PostgreSQL", postgresqlSchema, false, dropSchema}),
                         [](const auto&) { return std::string("PostgreSQL"); });

}  // namespace
