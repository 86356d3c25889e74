// PostgreSQLAdaptorTest.cpp - the behaviour suite against the PostgreSQL adaptor, on the
// throwaway server that tests/postgresql/server.sh starts (its socket directory in
// MW_POSTGRESQL_SOCKET_DIR; without it every test fails, naming the variable). Each test works
// in a schema of its own, dropped when it ends, so tests run side by side and repeated on one
// server.
#include "AdaptorSuite.h"

#include "../postgresql/MWThrowawaySchema.h"

namespace {

Ref<BXDictionary> postgresqlSchema(const std::string&) { return freshPostgreSQLSchema("mw_suite"); }

INSTANTIATE_TEST_SUITE_P(PostgreSQL, AdaptorSuite,
                         ::testing::Values(AdaptorUnderTest{"PostgreSQL", postgresqlSchema, false, dropPostgreSQLSchema}),
                         [](const auto&) { return std::string("PostgreSQL"); });

}  // namespace
