// MWPostgreSQLFixture.h - the throwaway server, a fresh schema per test, and the Shop model.
//
// The tests run against the server that tests/postgresql/server.sh starts, whose socket
// directory it passes in MW_POSTGRESQL_SOCKET_DIR; without it every test fails, naming the
// variable. Each test works in a schema of its own (made in SetUp, dropped in TearDown), so
// tests run side by side and repeated on one server. Shop.mwmodeld (tests/postgresql/fixtures)
// has Department (integer key, varchar, numeric) and Employee (integer key, varchar,
// numeric, timestamptz, bytea, double precision, all but the key and names nullable), a to-one
// and its to-many inverse.
#ifndef TESTS_POSTGRESQL_MWPOSTGRESQLFIXTURE_H
#define TESTS_POSTGRESQL_MWPOSTGRESQLFIXTURE_H

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorException.h"
#include "access/MWAccess.h"
#include "sql/MWSQLExpression.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

inline constexpr const char* socketVariable = "MW_POSTGRESQL_SOCKET_DIR";

inline std::string socketDirectory() {
    const char* directory = std::getenv(socketVariable);
    return directory ? directory : "";
}

// The cluster's superuser on the throwaway server, in database "postgres", plus `extra` keys.
inline Ref<BXMutableDictionary> serverDictionary() {
    auto dictionary = make<BXMutableDictionary>();
    dictionary->setObject(BXStr(socketDirectory()), "host");
    dictionary->setObject(BXStr("postgres"), "databaseName");
    dictionary->setObject(BXStr("mw"), "userName");
    return dictionary;
}

// One adaptor, context and open channel.
struct Session {
    Ref<MWAdaptor> adaptor;
    Ref<MWAdaptorContext> context;
    Ref<MWAdaptorChannel> channel;

    explicit Session(MWAdaptor* forAdaptor) : adaptor(forAdaptor) {
        context = adaptor->createAdaptorContext();
        channel = context->createAdaptorChannel();
        channel->openChannel();
    }
    // Runs statement text through the adaptor's expression class.
    void run(std::string_view text) const {
        channel->evaluateExpression(MWSQLExpression::expressionForString(BXStr(text), adaptor->expressionClass()));
    }
    // Runs a query and answers its rows.
    std::vector<Ref<BXMutableDictionary>> rows(std::string_view text) const {
        run(text);
        std::vector<Ref<BXMutableDictionary>> all;
        while (Ref<BXMutableDictionary> row = channel->fetchRowWithZone()) all.push_back(row);
        return all;
    }
};

// The name, reason and user info of what `body` raises; an empty name when nothing is.
struct Raised {
    std::string name, reason;
    Ref<BXDictionary> userInfo;
    std::string info(std::string_view key) const {
        BXObject* value = userInfo ? userInfo->objectForKey(key) : nullptr;
        return value ? value->description()->utf8() : "";
    }
};

inline Raised raisedBy(const std::function<void()>& body) {
    try {
        body();
    } catch (const BXException& e) {
        return {e.name()->utf8(), e.reason()->utf8(), e.userInfo()};
    }
    return {};
}

class PostgreSQLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(socketDirectory().empty())
            << socketVariable << " is not set: run the PostgreSQL tests beside the throwaway server "
            << "(tests/postgresql/server.sh ctest ..., as ./run test does)";
        static std::atomic<int> counter{0};
        schema = "mw_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        admin = std::make_unique<Session>(adaptorFor(serverDictionary()));
        admin->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        admin->run("CREATE SCHEMA " + schema);
        model = MWModel::modelWithContentsOfFile(
            BXStr(std::string(MW_TEST_SOURCE_DIR) + "/postgresql/fixtures/Shop.mwmodeld"));
        ASSERT_TRUE(model);
        model->setConnectionDictionary(schemaDictionary());
    }

    void TearDown() override {
        if (admin) admin->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    }

    static Ref<MWAdaptor> adaptorFor(BXDictionary* dictionary) {
        Ref<MWAdaptor> adaptor = MWAdaptor::adaptorWithName(BXStr("PostgreSQL"));
        adaptor->setConnectionDictionary(dictionary);
        return adaptor;
    }

    // The superuser's dictionary with the test's schema first on the search path.
    Ref<BXMutableDictionary> schemaDictionary() const {
        Ref<BXMutableDictionary> dictionary = serverDictionary();
        dictionary->setObject(BXStr("options='-c search_path=" + schema + "'"), "connectionString");
        return dictionary;
    }

    // A session of a new adaptor for the model.
    std::unique_ptr<Session> session() const { return std::make_unique<Session>(MWAdaptor::adaptorWithModel(model)); }

    MWEntity* entity(std::string_view name) const { return model->entityNamed(BXStr(name)); }

    // Creates the model's tables, keys, sequences and foreign keys in the schema.
    void createTables(const Session& on) const {
        auto options = make<BXMutableDictionary>();
        options->setObject(BXStr("YES"), "foreignKeyConstraints");
        Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(on.adaptor->expressionClass());
        for (MWSQLExpression* statement :
             BXEach<MWSQLExpression>(any->schemaCreationStatementsForEntities(model->entities(), options)))
            on.channel->evaluateExpression(statement);
    }

    std::string schema;
    std::unique_ptr<Session> admin;
    Ref<MWModel> model;
};

#endif
