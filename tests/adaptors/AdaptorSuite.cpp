// AdaptorSuite.cpp - setting up an adaptor, a fresh database with the fixture's schema, and helpers.
#include "AdaptorSuite.h"

#include "sql/MWSQLExpression.h"

// Sets up the database fixture that the adaptor tests run on. SetUp gets a connection dictionary
// from the parameter's freshDatabase, gives it to a model loaded from the fixture file, and
// derives adaptor, context and open channel from that model, in that order, before it creates the
// tables. The insert, fetch and ids helpers then work through that shared channel, except when
// fetch is handed another one. openOtherChannel builds a second adaptor on the same model and
// records its channel, so that TearDown can close it before the database is dropped.
Ref<MWModel> AdaptorSuite::makeModel() {
    Ref<MWModel> made = MWModel::modelWithContentsOfFile(BXStr(adaptorFixturePath("Staff.mwmodel")));
    made->setAdaptorName(BXStr(GetParam().adaptorName));
    made->setConnectionDictionary(_connection);
    return made;
}

// A failed ASSERT_TRUE returns from SetUp at once; GoogleTest then skips the test body but still
// calls TearDown, which is why TearDown checks channel and _connection before it uses them.
void AdaptorSuite::SetUp() {
    // Has to come before makeModel(), which copies nothing from the parameter but the adaptor name
    // and takes the connection from this field.
    _connection = GetParam().freshDatabase(directory.path());
    ASSERT_TRUE(_connection) << "no fresh database for adaptor " << GetParam().adaptorName;
    model = makeModel();
    ASSERT_TRUE(model);
    adaptor = MWAdaptor::adaptorWithModel(model);
    ASSERT_TRUE(adaptor);
    employee = model->entityNamed(BXStr("Employee"));
    department = model->entityNamed(BXStr("Department"));
    ASSERT_TRUE(employee && department);
    // The schema statements below are generated from these entities, so their attributes get the
    // column types of this adaptor's class first.
    for (MWEntity* entity : {employee, department})
        for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes()))
            MWAdaptor::assignExternalTypeForAttribute(adaptor->classObject(), attribute);
    context = adaptor->createAdaptorContext();
    ASSERT_TRUE(context);
    channel = context->createAdaptorChannel();
    ASSERT_TRUE(channel);
    channel->openChannel();
    // The database is new, so there is nothing to drop.
    auto options = BXDictionary::dictionaryWithPairs({{BXStr("dropTables"), BXStr("NO")},
                                                      {BXStr("dropPrimaryKeySupport"), BXStr("NO")},
                                                      {BXStr("foreignKeyConstraints"), BXStr("YES")}});
    Ref<BXArray> entities = BXArray::arrayWithObjects({department, employee});
    Ref<MWSQLExpression> any = MWSQLExpression::expressionOfClass(adaptor->expressionClass());
    for (MWSQLExpression* statement : BXEach<MWSQLExpression>(any->schemaCreationStatementsForEntities(entities, options)))
        channel->evaluateExpression(statement);
}

void AdaptorSuite::TearDown() {
    for (auto& other : otherChannels) other->closeChannel();
    if (channel) channel->closeChannel();
    // An empty std::function tests false, so an adaptor without dropDatabase skips the call, which
    // would otherwise throw std::bad_function_call.
    if (_connection && GetParam().dropDatabase) GetParam().dropDatabase(_connection);
}

Ref<MWAdaptorChannel> AdaptorSuite::openOtherChannel() {
    Ref<MWAdaptor> otherAdaptor = MWAdaptor::adaptorWithModel(model);
    Ref<MWAdaptorContext> otherContext = otherAdaptor->createAdaptorContext();
    Ref<MWAdaptorChannel> other = otherContext->createAdaptorChannel();
    other->openChannel();
    otherChannels.push_back(other);
    return other;
}

void AdaptorSuite::insert(MWEntity* entity, std::initializer_list<std::pair<std::string_view, Ref<BXObject>>> values) {
    auto row = make<BXMutableDictionary>();
    // A null value becomes the MWNull object instead of being left out, so {"budget", nullptr}
    // still puts the key budget in the row.
    for (const auto& [key, value] : values) row->setObject(value ? value.get() : MWNull::null(), key);
    channel->insertRow(row, entity);
}

std::vector<Ref<BXMutableDictionary>> AdaptorSuite::fetch(MWEntity* entity, MWQualifier* qualifier, BXArray* orderings,
                                                          MWAdaptorChannel* on) {
    MWAdaptorChannel* used = on ? on : channel.get();
    used->selectAttributes(entity->attributesToFetch(),
                           MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, orderings),
                           false, entity);
    std::vector<Ref<BXMutableDictionary>> rows;
    while (Ref<BXMutableDictionary> row = used->fetchRowWithZone()) rows.push_back(row);
    return rows;
}

std::vector<long long> AdaptorSuite::ids(MWEntity* entity, MWQualifier* qualifier, BXArray* orderings) {
    std::vector<long long> found;
    // Without orderings the sequence is whatever the database returns, so a test that compares it
    // as a list should pass some.
    for (const auto& row : fetch(entity, qualifier, orderings))
        found.push_back(BXCast<BXNumber>(row->objectForKey(std::string_view("id")))->longLongValue());
    return found;
}

void AdaptorSuite::insertStaff() {
    auto number = [](long long value) { return BXNumber::numberWithLongLong(value); };
    auto decimal = [](std::string_view text) { return BXDecimalNumber::decimalNumberWithString(text); };
    auto date = [](int year, int month, int day, int hour, std::string_view zone) {
        // The hour is local to the named zone: 12 on 1 June 2021 in Europe/Berlin is 10:00 GMT,
        // and 8 on 1 March 2019 in America/New_York is 13:00 GMT.
        return BXCalendarDate::dateWithYear(year, month, day, hour, 0, 0, BXTimeZone::timeZoneWithName(zone));
    };
    // Departments go in before the employees whose departmentID names them, because SetUp asks for
    // foreign key constraints.
    insert(department, {{"id", number(1)}, {"name", BXStr("Sales")}, {"budget", decimal("1000.00")}});
    insert(department, {{"id", number(2)}, {"name", BXStr("Research")}, {"budget", nullptr}});
    insert(employee, {{"id", number(1)}, {"name", BXStr("Ann 50%")}, {"salary", decimal("100.00")}, {"departmentID", number(1)},
                      {"rating", BXNumber::numberWithDouble(1.5)}, {"hireDate", date(2020, 1, 1, 9, "GMT")}});
    insert(employee, {{"id", number(2)}, {"name", BXStr("Bob_Smith")}, {"salary", decimal("200.50")}, {"departmentID", number(2)},
                      {"rating", nullptr}, {"hireDate", date(2021, 6, 1, 12, "Europe/Berlin")}});
    // The lower-case name tells orderings apart: by character code it sorts after "Carl", but
    // ignoring case it comes before "Bob_Smith".
    insert(employee, {{"id", number(3)}, {"name", BXStr("bob jones")}, {"salary", nullptr}, {"departmentID", number(1)},
                      {"rating", BXNumber::numberWithDouble(0.5)}, {"hireDate", nullptr}});
    insert(employee, {{"id", number(4)}, {"name", BXStr("Carl")}, {"salary", decimal("50.25")}, {"departmentID", nullptr},
                      {"rating", BXNumber::numberWithDouble(3)}, {"hireDate", date(2019, 3, 1, 8, "America/New_York")}});
}
