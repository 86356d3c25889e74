// AdaptorSuite.h - the behaviour every concrete adaptor shows, run against each adaptor in turn.
//
// A test of the suite gets an adaptor loaded by name from its bundle and a fresh database
// holding the schema of the fixture model (fixtures/Staff.mwmodel: departments and employees
// with a column of every kind of value), created by the adaptor's expression class, and one open
// channel on it. An adaptor joins the suite with a file of its own that instantiates it with an
// `AdaptorUnderTest` (SQLiteAdaptorTest.cpp, PostgreSQLAdaptorTest.cpp), so every adaptor runs
// the same tests.
#ifndef TESTS_ADAPTORS_ADAPTORSUITE_H
#define TESTS_ADAPTORS_ADAPTORSUITE_H

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "access/MWAccess.h"
#include "plinth/Plinth.h"

#include "../plinth/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct AdaptorUnderTest {
    std::string adaptorName;
    // The connection dictionary of a new, empty database; `directory` is the test's own. None,
    // after a failure is reported, when there can be no database.
    std::function<Ref<BXDictionary>(const std::string& directory)> freshDatabase;
    // Whether a date comes back in the zone it was written in; else only its instant is kept,
    // and it comes back in the attribute's server time zone (the local zone when it has none).
    bool keepsDateZone;
    // Removes the database freshDatabase made once the test's channels are closed; none when
    // removing the test's directory does.
    std::function<void(BXDictionary* connection)> dropDatabase = {};
};

inline void PrintTo(const AdaptorUnderTest& target, std::ostream* out) { *out << target.adaptorName; }

inline std::string adaptorFixturePath(std::string_view name) {
    return std::string(MW_TEST_SOURCE_DIR) + "/adaptors/fixtures/" + std::string(name);
}

class AdaptorSuite : public ::testing::TestWithParam<AdaptorUnderTest> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The fixture model for the adaptor, its connection dictionary one of a fresh database.
    Ref<MWModel> makeModel();
    // A new context of its own adaptor with an open channel: another connection to the database.
    Ref<MWAdaptorChannel> openOtherChannel();

    // Inserts one row, values given as key-value pairs.
    void insert(MWEntity* entity, std::initializer_list<std::pair<std::string_view, Ref<BXObject>>> values);
    // The rows of the entity that match the qualifier, in the orderings' order.
    std::vector<Ref<BXMutableDictionary>> fetch(MWEntity* entity, MWQualifier* qualifier = nullptr,
                                                BXArray* orderings = nullptr, MWAdaptorChannel* on = nullptr);
    // Two departments and four employees, with the characters LIKE treats specially in their
    // names and NULL in some of their columns: the rows the qualifier, ordering, change and
    // failure tests share.
    void insertStaff();
    // The ids of those rows, in order.
    std::vector<long long> ids(MWEntity* entity, MWQualifier* qualifier, BXArray* orderings = nullptr);

    TemporaryDirectory directory;
    Ref<MWModel> model;
    Ref<MWAdaptor> adaptor;
    Ref<MWAdaptorContext> context;
    Ref<MWAdaptorChannel> channel;
    MWEntity* employee = nullptr;
    MWEntity* department = nullptr;
    std::vector<Ref<MWAdaptorChannel>> otherChannels;

private:
    Ref<BXDictionary> _connection;
};

// "Name: reason" of what the body raises, or "(nothing raised)".
inline std::string raisedBy(const std::function<void()>& body) {
    try {
        body();
    } catch (const BXException& e) {
        return e.name()->utf8() + ": " + e.reason()->utf8();
    }
    return "(nothing raised)";
}

#endif
