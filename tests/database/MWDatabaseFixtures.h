// MWDatabaseFixtures.h - a database of the SQL fixture model, on SQLite or PostgreSQL.
//
// The model is tests/sql/fixtures/Firm.mwmodeld (departments, employees, assignments, projects,
// people of two kinds); its connection dictionary is pointed at a database file in the test's own
// directory (SQLite) or at the throwaway server of tests/postgresql/server.sh (PostgreSQL, whose
// socket directory is in MW_POSTGRESQL_SOCKET_DIR). Snapshots are the rows the entities' layouts
// make, keyed by their identifiers.
#ifndef TESTS_DATABASE_MWDATABASEFIXTURES_H
#define TESTS_DATABASE_MWDATABASEFIXTURES_H

#include "adaptor/MWAdaptor.h"
#include "database/MWDatabase.h"
#include "database/MWDatabaseContext.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include "../plinth/TemporaryDirectory.h"
#include "../sql/MWSQLFixtures.h"  // the fixture model and `raised`

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

// The connection dictionary of a database for the adaptor named; none, after a failure is
// reported, without a server to connect to.
inline Ref<BXDictionary> firmConnection(std::string_view adaptorName, const TemporaryDirectory& directory) {
    if (adaptorName == "SQLite") return BXDictionary::dictionaryWithPairs({{BXStr("databasePath"), BXStr(directory / "firm.db")}});
    const char* socket = std::getenv("MW_POSTGRESQL_SOCKET_DIR");
    if (!socket || !*socket) {
        ADD_FAILURE() << "MW_POSTGRESQL_SOCKET_DIR is not set: run beside the throwaway server (tests/postgresql/server.sh)";
        return nullptr;
    }
    return BXDictionary::dictionaryWithPairs(
        {{BXStr("host"), BXStr(socket)}, {BXStr("databaseName"), BXStr("postgres")}, {BXStr("userName"), BXStr("mw")}});
}

struct FirmDatabase {
    explicit FirmDatabase(std::string_view adaptorName = "SQLite") : model(firmModel(directory, adaptorName)) {}

    TemporaryDirectory directory;
    Ref<MWModel> model;
    Ref<MWDatabase> database = Ref<MWDatabase>(make<MWDatabase>()->initWithModel(model));

    static Ref<MWModel> firmModel(const TemporaryDirectory& directory, std::string_view adaptorName = "SQLite") {
        Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(sqlFixturePath("Firm.mwmodeld")));
        model->setAdaptorName(BXStr(adaptorName));
        model->setConnectionDictionary(firmConnection(adaptorName, directory));
        return model;
    }
    MWEntity* entity(std::string_view name) const { return model->entityNamed(BXStr(name)); }
    // The identifier of the row of the entity with the key.
    Ref<MWGlobalID> globalID(std::string_view entityName, int id) const {
        return entity(entityName)->globalIDForRow(BXDictionary::dictionaryWithPairs({{BXStr("id"), BXNumber::numberWithInt(id)}}));
    }
    // A snapshot of the entity's layout.
    Ref<BXDictionary> snapshot(int id, std::string_view name = "x") const {
        return BXDictionary::dictionaryWithPairs({{BXStr("id"), BXNumber::numberWithInt(id)}, {BXStr("name"), BXStr(name)}});
    }
};

// The "invalidated" arrays of the "MWObjectsChangedInStoreNotification"s posted by `object`
// while it lives, each as the descriptions of its identifiers.
class InvalidationRecorder {
public:
    explicit InvalidationRecorder(BXObject* object)
        : _token(BXNotificationCenter::defaultCenter()->addObserverForName(
              MWObjectsChangedInStoreNotification, object, [this](BXNotification* notification) {
                  std::string text;
                  for (BXObject* globalID : BXEach<BXObject>(notification->userInfo()->arrayForKey("invalidated")))
                      text += (text.empty() ? "" : ", ") + globalID->description()->utf8();
                  posted.push_back(text);
              })) {}
    ~InvalidationRecorder() { BXNotificationCenter::defaultCenter()->removeObserver(_token); }
    InvalidationRecorder(const InvalidationRecorder&) = delete;
    InvalidationRecorder& operator=(const InvalidationRecorder&) = delete;

    std::vector<std::string> posted;

private:
    Ref<BXObject> _token;
};

// Sets the snapshot-counting switch for the length of a scope.
class CountingSwitch {
public:
    explicit CountingSwitch(bool on) : _was(MWDatabase::databaseDoesReleaseUnreferencedSnapshots()) {
        MWDatabase::setDatabaseDoesReleaseUnreferencedSnapshots(on);
    }
    ~CountingSwitch() { MWDatabase::setDatabaseDoesReleaseUnreferencedSnapshots(_was); }
    CountingSwitch(const CountingSwitch&) = delete;
    CountingSwitch& operator=(const CountingSwitch&) = delete;

private:
    bool _was;
};

#endif
