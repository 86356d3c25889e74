// AdaptorQualifierDifferentialTest.cpp - one qualifier language, two evaluators: qualifiers over
// the samples fixture (fixtures/Samples.mwmodel), each fetched through the SQL the adaptor
// generates and evaluated in memory on the same rows as they were fetched back, select the same
// rows. The rows and most qualifiers are random, from a fixed seed; NULLs are everywhere.
//
// Where a database's own rule differs from memory (docs/ARCHITECTURE.md, "The adaptors"), the rows
// that the rule decides are left out of the comparison, found by the rule and never by case.
#include "AdaptorSuite.h"

#include "sql/MWSQLExpression.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

enum class Kind { Integer32, Integer64, Double, Decimal, String, Date };

struct Column {
    const char* key;
    Kind kind;
};

// The keys qualifiers compare, "team." ones through the to-one relationship.
const Column columns[] = {{"num", Kind::Integer32},     {"big", Kind::Integer64},   {"id", Kind::Integer64},
                          {"real", Kind::Double},       {"amount", Kind::Decimal},  {"text", Kind::String},
                          {"pattern", Kind::String},    {"stamp", Kind::Date},      {"otherStamp", Kind::Date},
                          {"team.label", Kind::String}, {"team.size", Kind::Integer32}};

bool isInteger(Kind kind) { return kind == Kind::Integer32 || kind == Kind::Integer64; }
bool isNumber(Kind kind) { return kind != Kind::String && kind != Kind::Date; }

Ref<BXObject> null() { return Ref<BXObject>(MWNull::null()); }
Ref<BXObject> integer(long long value) { return BXNumber::numberWithLongLong(value); }
Ref<BXObject> real(double value) { return BXNumber::numberWithDouble(value); }
Ref<BXObject> decimal(std::string_view text) { return BXDecimalNumber::decimalNumberWithString(text); }
Ref<BXObject> date(int year, int month, int day, int hour, int minute, std::string_view zone, int ms = 0) {
    Ref<BXCalendarDate> made = BXCalendarDate::dateWithYear(year, month, day, hour, minute, 0, BXTimeZone::timeZoneWithName(zone));
    made->setMilliseconds(ms);
    return made;
}

constexpr long long twoTo53 = 1LL << 53;

// The values of each kind, NULL among them; patterns are strings too.
std::vector<Ref<BXObject>> pool(Kind kind) {
    switch (kind) {
    case Kind::Integer32: return {integer(-3), integer(0), integer(1), integer(2), integer(7), integer(INT_MAX), integer(INT_MIN), null()};
    case Kind::Integer64:
        return {integer(LLONG_MIN), integer(LLONG_MAX), integer(twoTo53 + 1), integer(-twoTo53 - 1), integer(0), integer(1), null()};
    case Kind::Double: return {real(0.1), real(0.5), real(-1.25), real(1e15), real(9007199254740992.0), real(3), null()};
    case Kind::Decimal:
        return {decimal("0.10"), decimal("-1.25"), decimal("100.00"), decimal("12345678.90"), decimal("3.00"), decimal("0.50"), null()};
    case Kind::String:
        return {BXStr(""),   BXStr("a"),  BXStr("A"),  BXStr("ab"), BXStr("AB"),  BXStr("a%b"), BXStr("a_b"),
                BXStr("a*b"), BXStr("a?b"), BXStr("a\\b"), BXStr("x\\"), BXStr("ß"), BXStr("SS"), BXStr("ss"),
                BXStr("µ"),  BXStr("Μ"),  BXStr("μx"), BXStr("é"),  BXStr("É"),   BXStr("Zoë"), null()};
    case Kind::Date:
        return {date(2020, 1, 1, 9, 0, "GMT"),          date(2020, 1, 1, 10, 0, "Europe/Berlin"),
                date(2021, 6, 1, 12, 0, "Europe/Berlin", 250), date(1999, 12, 31, 23, 59, "America/New_York"),
                date(1969, 7, 20, 20, 17, "GMT", 1),    null()};
    }
    return {};
}

std::vector<Ref<BXObject>> patterns() {
    return {BXStr("*"),  BXStr("a*"),  BXStr("A?"), BXStr("a\\*b"), BXStr("*%*"), BXStr("_"),  BXStr("a_b"), BXStr("x\\"),
            BXStr("ß*"), BXStr("µ*"),  BXStr(""),   BXStr("a\\\\b"), BXStr("?"),  BXStr("*b"), BXStr("É*"), null()};
}

// Numbers a comparison with an integer column can meet that the column cannot hold.
std::vector<Ref<BXObject>> beyondIntegers(Kind kind) {
    if (kind == Kind::Integer32) return {integer(1LL << 31), real(1.5), decimal("2.5")};
    return {decimal("9223372036854775808"), decimal("-9223372036854775809"),
            BXNumber::numberWithUnsignedLongLong(9223372036854775808ULL), real(0.5)};
}

// The value a qualifier reads at a key of a sample as rebuilt for memory (none reads as null).
BXObject* valueAt(BXDictionary* sample, std::string_view key) {
    BXObject* value = sample;
    for (size_t start = 0; value;) {
        size_t dot = key.find('.', start);
        auto dictionary = BXCast<BXDictionary>(value);
        value = dictionary ? dictionary->objectForKey(key.substr(start, dot - start)) : nullptr;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return value ? value : MWNull::null();
}

// The database's rules where it differs from memory, from the server's own settings.
struct DatabaseRules {
    // PostgreSQL's upper() maps the letters of the server's LC_CTYPE: only ASCII in the C locale.
    bool upperMapsOnlyASCII = false;
    // PostgreSQL compares a bigint with a double precision as two doubles.
    bool comparesIntegersWithDoublesAsDoubles = false;
    // PostgreSQL orders text by the database's collation, code points only in the C collation.
    bool ordersTextByCollation = false;
    // SQLite refuses, naming the attribute, a whole number beyond the 64-bit integers that no
    // double holds exactly.
    bool refusesWholeNumbersBeyond64Bits = false;
};

// Whether the simple upper-case mapping changes a character outside ASCII.
bool needsMoreThanASCIIUpper(BXObject* value) {
    auto text = BXCast<BXString>(value);
    if (!text || text->isASCII()) return false;
    std::u32string characters = text->characters(), upper = text->simpleUppercaseString()->characters();
    for (size_t i = 0; i < characters.size(); ++i)
        if (characters[i] >= 0x80 && characters[i] != upper[i]) return true;
    return false;
}

// Whether the value is a whole number beyond the 64-bit integers that no double holds exactly.
bool isWholeBeyond64BitsAndDoubles(BXObject* value) {
    auto number = BXCast<BXNumber>(value);
    auto exact = BXCast<BXDecimalNumber>(value);
    bool beyond = number && number->isUnsigned() ? number->unsignedLongLongValue() > static_cast<unsigned long long>(LLONG_MAX)
                  : exact && exact->exponent() >= 0 &&
                        (exact->compare(BXNumber::numberWithLongLong(LLONG_MAX)) == BXOrderedDescending ||
                         exact->compare(BXNumber::numberWithLongLong(LLONG_MIN)) == BXOrderedAscending);
    if (!beyond) return false;
    // The long double's 64-bit mantissa holds these 19- and 20-digit numbers exactly.
    long double whole = std::strtold(number->stringValue()->utf8().c_str(), nullptr);
    return static_cast<long double>(static_cast<double>(whole)) != whole;
}

// One comparison of a qualifier, with what the rules need to know of it.
struct Leaf {
    Ref<MWQualifier> qualifier;
    MWQualifierOperatorKind op;
    Column left;
    std::optional<Column> right;  // a key comparison's right key
    Ref<BXObject> constant;       // a key-value qualifier's value
};

bool isOrdering(MWQualifierOperatorKind op) {
    return op >= MWQualifierOperatorKind::LessThan && op <= MWQualifierOperatorKind::GreaterThanOrEqual;
}

// Whether a rule of the database decides the leaf for every row (the whole qualifier is left out).
bool ruleDecidesLeaf(const Leaf& leaf, const DatabaseRules& rules) {
    if (rules.ordersTextByCollation && leaf.left.kind == Kind::String && isOrdering(leaf.op)) return true;
    if (leaf.right) return false;
    return rules.refusesWholeNumbersBeyond64Bits && isWholeBeyond64BitsAndDoubles(leaf.constant);
}

// Whether a rule of the database decides the leaf for this row.
bool ruleDecidesLeafForRow(const Leaf& leaf, BXDictionary* row, const DatabaseRules& rules) {
    BXObject* left = valueAt(row, leaf.left.key);
    BXObject* right = leaf.right ? valueAt(row, leaf.right->key) : leaf.constant.get();
    if (rules.upperMapsOnlyASCII && leaf.op == MWQualifierOperatorKind::CaseInsensitiveLike)
        return needsMoreThanASCIIUpper(left) || needsMoreThanASCIIUpper(right);
    if (rules.comparesIntegersWithDoublesAsDoubles) {
        auto a = BXCast<BXNumber>(left), b = BXCast<BXNumber>(right);
        if (!a || !b || BXCast<BXDecimalNumber>(a) || BXCast<BXDecimalNumber>(b)) return false;
        long long whole = (a->isFloatingPoint() ? b : a)->longLongValue();
        return a->isFloatingPoint() != b->isFloatingPoint() && (whole > twoTo53 || whole < -twoTo53);
    }
    return false;
}

// Random qualifiers over the columns, their comparisons collected as leaves.
class QualifierMaker {
public:
    explicit QualifierMaker(unsigned seed) : _random(seed) {}

    Ref<MWQualifier> qualifier(std::vector<Leaf>& leaves, int depth = 0) {
        int shape = depth >= 2 ? 0 : pick(6);
        if (shape <= 2) return leaf(leaves);
        if (shape == 3) return MWNotQualifier::qualifierWithQualifier(qualifier(leaves, depth + 1));
        auto members = make<BXMutableArray>();
        for (int i = 0, n = 2 + pick(2); i < n; ++i) members->addObject(qualifier(leaves, depth + 1));
        if (shape == 4) return MWAndQualifier::qualifierWithQualifierArray(members);
        return MWOrQualifier::qualifierWithQualifierArray(members);
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
    template <class T>
    const T& among(const std::vector<T>& values) {
        return values[static_cast<size_t>(pick(static_cast<int>(values.size())))];
    }

    Ref<MWQualifier> leaf(std::vector<Leaf>& leaves) {
        Column left = columns[pick(static_cast<int>(std::size(columns)))];
        bool text = left.kind == Kind::String;
        auto op = static_cast<MWQualifierOperatorKind>(pick(text ? 8 : 6));
        BXSelector selector = MWSelectorForQualifierOperator(op);
        Leaf made{nullptr, op, left, std::nullopt, nullptr};
        if (pick(4) == 0) {
            std::vector<Column> partners;
            for (const Column& c : columns)
                if (c.kind == left.kind || (isNumber(c.kind) && isNumber(left.kind))) partners.push_back(c);
            made.right = among(partners);
            made.qualifier = MWKeyComparisonQualifier::qualifierWithLeftKey(left.key, selector, made.right->key);
        } else {
            Kind kind = left.kind;
            if (isNumber(kind) && pick(3) == 0) kind = static_cast<Kind>(pick(4));
            std::vector<Ref<BXObject>> values = op >= MWQualifierOperatorKind::Like && pick(2) == 0 ? patterns() : pool(kind);
            if (isInteger(left.kind) && pick(8) == 0) values = beyondIntegers(left.kind);
            made.constant = among(values);
            made.qualifier = MWKeyValueQualifier::qualifierWithKey(left.key, selector, made.constant);
        }
        leaves.push_back(made);
        return made.qualifier;
    }

    std::mt19937 _random;
};

// The samples' tables beside the suite's, made in the suite's database with its channel.
class SampleTables {
public:
    using Fetch = std::function<std::vector<Ref<BXMutableDictionary>>(MWEntity*, MWQualifier*)>;

    SampleTables(MWAdaptor* adaptor, MWAdaptorChannel* channel, Fetch fetch)
        : _adaptor(adaptor), _channel(channel), _fetch(std::move(fetch)) {
        _model = MWModel::modelWithContentsOfFile(BXStr(adaptorFixturePath("Samples.mwmodel")));
        sample = _model->entityNamed(BXStr("Sample"));
        team = _model->entityNamed(BXStr("Team"));
        for (MWEntity* entity : {sample, team})
            for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes()))
                MWAdaptor::assignExternalTypeForAttribute(adaptor->classObject(), attribute);
        auto options = BXDictionary::dictionaryWithPairs({{BXStr("dropTables"), BXStr("NO")},
                                                          {BXStr("dropPrimaryKeySupport"), BXStr("NO")},
                                                          {BXStr("createPrimaryKeySupport"), BXStr("NO")}});
        Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(adaptor->expressionClass());
        for (MWSQLExpression* statement :
             BXEach<MWSQLExpression>(any->schemaCreationStatementsForEntities(BXArray::arrayWithObjects({team, sample}), options)))
            channel->evaluateExpression(statement);
        rules = rulesOfTheDatabase();
    }

    DatabaseRules rulesOfTheDatabase() {
        DatabaseRules found;
        if (_adaptor->name()->view() == "SQLite") {
            found.refusesWholeNumbersBeyond64Bits = true;
            return found;
        }
        found.comparesIntegersWithDoublesAsDoubles = true;
        _channel->evaluateExpression(MWSQLExpression::expressionForString(
            BXStr("SELECT datctype, datcollate FROM pg_database WHERE datname = current_database()"), _adaptor->expressionClass()));
        Ref<BXMutableDictionary> settings = _channel->fetchRowWithZone();
        _channel->cancelFetch();
        auto isC = [&](std::string_view key) {
            std::string value = BXCast<BXString>(settings->objectForKey(key))->utf8();
            return value == "C" || value == "POSIX";
        };
        found.upperMapsOnlyASCII = isC("datctype");
        found.ordersTextByCollation = !isC("datcollate");
        return found;
    }

    // Rows of every kind of value from the pools, a few teams, and samples of no team or of one
    // that is missing.
    void insertRows(unsigned seed, int count) {
        std::mt19937 random(seed);
        auto among = [&](const std::vector<Ref<BXObject>>& values) {
            return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
        };
        for (long long id = 1; id <= 4; ++id)
            _channel->insertRow(BXDictionary::dictionaryWithPairs(
                                   {{BXStr("id"), integer(id)}, {BXStr("label"), among(pool(Kind::String))},
                                    {BXStr("size"), among(pool(Kind::Integer32))}}),
                               team);
        std::vector<Ref<BXObject>> teams = {integer(1), integer(2), integer(3), integer(4), integer(9), null()};
        for (long long id = 1; id <= count; ++id) {
            auto row = make<BXMutableDictionary>();
            row->setObject(integer(id), "id");
            row->setObject(among(pool(Kind::Integer32)), "num");
            row->setObject(among(pool(Kind::Integer64)), "big");
            row->setObject(among(pool(Kind::Double)), "real");
            row->setObject(among(pool(Kind::Decimal)), "amount");
            row->setObject(among(pool(Kind::String)), "text");
            row->setObject(among(patterns()), "pattern");
            row->setObject(among(pool(Kind::Date)), "stamp");
            row->setObject(among(pool(Kind::Date)), "otherStamp");
            row->setObject(among(teams), "teamID");
            _channel->insertRow(row, sample);
        }
    }

    // The samples as fetched, each with its team (none when it has none) for paths in memory.
    std::vector<Ref<BXMutableDictionary>> samplesForMemory() {
        std::map<long long, Ref<BXMutableDictionary>> teams;
        for (const auto& row : _fetch(team, nullptr)) teams[BXCast<BXNumber>(row->objectForKey(std::string_view("id")))->longLongValue()] = row;
        std::vector<Ref<BXMutableDictionary>> rows = _fetch(sample, nullptr);
        for (const auto& row : rows)
            if (auto teamID = BXCast<BXNumber>(row->objectForKey(std::string_view("teamID"))))
                if (auto found = teams.find(teamID->longLongValue()); found != teams.end()) row->setObject(found->second, "team");
        return rows;
    }

    // Fetches the qualifier and compares its rows with memory's, leaving out the rows a rule of
    // the database decides; answers whether they agreed, a failure added naming the rows if not.
    bool agrees(MWQualifier* qualifier, const std::vector<Leaf>& leaves, const std::vector<Ref<BXMutableDictionary>>& rows) {
        for (const Leaf& leaf : leaves)
            if (ruleDecidesLeaf(leaf, rules)) return true;
        std::set<long long> fetched;
        std::string failure = raisedBy([&] {
            for (const auto& row : _fetch(sample, qualifier)) fetched.insert(idOf(row));
        });
        if (failure != "(nothing raised)") {
            ADD_FAILURE() << qualifier->description()->utf8() << ": " << failure;
            return false;
        }
        std::string differences;
        for (const auto& row : rows) {
            if (std::any_of(leaves.begin(), leaves.end(), [&](const Leaf& leaf) { return ruleDecidesLeafForRow(leaf, row, rules); }))
                continue;
            long long id = idOf(row);
            bool inMemory = qualifier->evaluateWithObject(row);
            if (inMemory != fetched.contains(id))
                differences += "\n  sample " + std::to_string(id) + (inMemory ? " only in memory: " : " only in SQL: ") +
                               row->description()->utf8();
        }
        if (differences.empty()) return true;
        ADD_FAILURE() << qualifier->description()->utf8() << differences;
        return false;
    }

    static long long idOf(BXDictionary* row) { return BXCast<BXNumber>(row->objectForKey(std::string_view("id")))->longLongValue(); }

    MWEntity* sample = nullptr;
    MWEntity* team = nullptr;
    DatabaseRules rules;

private:
    MWAdaptor* _adaptor;
    MWAdaptorChannel* _channel;
    Fetch _fetch;
    Ref<MWModel> _model;
};

// The forms that answered differently before: a like between two keys (the right one a shell
// pattern, ending in a backslash too), case-insensitive likes of letters outside ASCII, and two
// date columns holding one instant in two zones.
TEST_P(AdaptorSuite, QualifiersThatDifferedSelectInSQLWhatTheySelectInMemory) {
    SampleTables tables(adaptor, channel, [this](MWEntity* entity, MWQualifier* qualifier) { return fetch(entity, qualifier); });
    tables.insertRows(7, 60);
    std::vector<Ref<BXMutableDictionary>> rows = tables.samplesForMemory();
    auto column = [](BXString* key) {
        for (const Column& c : columns)
            if (key->view() == c.key) return c;
        ADD_FAILURE() << "no column " << key->utf8();
        return columns[0];
    };
    const char* formats[] = {"text like pattern",             "text caseInsensitiveLike pattern", "team.label like pattern",
                             "text caseInsensitiveLike 'ß*'", "text caseInsensitiveLike 'µ*'",   "text caseInsensitiveLike 'SS'",
                             "stamp = otherStamp",            "stamp < otherStamp",               "stamp >= otherStamp"};
    for (const char* format : formats) {
        Ref<MWQualifier> qualifier = MWQualifier::qualifierWithQualifierFormat(format);
        std::vector<Leaf> leaves;
        if (auto comparison = BXCast<MWKeyComparisonQualifier>(qualifier))
            leaves.push_back({qualifier, comparison->operatorKind(), column(comparison->leftKey()), column(comparison->rightKey()), nullptr});
        if (auto keyValue = BXCast<MWKeyValueQualifier>(qualifier))
            leaves.push_back({qualifier, keyValue->operatorKind(), column(keyValue->key()), std::nullopt, keyValue->value()});
        tables.agrees(qualifier, leaves, rows);
    }
}

TEST_P(AdaptorSuite, RandomQualifiersSelectInSQLWhatTheySelectInMemory) {
    SampleTables tables(adaptor, channel, [this](MWEntity* entity, MWQualifier* qualifier) { return fetch(entity, qualifier); });
    tables.insertRows(2027, 120);
    std::vector<Ref<BXMutableDictionary>> rows = tables.samplesForMemory();
    QualifierMaker maker(2027);
    int disagreements = 0;
    for (int i = 0; i < 1500 && disagreements < 10; ++i) {
        std::vector<Leaf> leaves;
        Ref<MWQualifier> qualifier = maker.qualifier(leaves);
        if (!tables.agrees(qualifier, leaves, rows)) ++disagreements;
    }
}

}  // namespace
