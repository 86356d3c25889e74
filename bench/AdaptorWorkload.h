// AdaptorWorkload.h - what the adaptor benchmarks share: the workloads' Employee entity, the rows
// the insert workload makes, and the fetch through a channel.
//
// Each adaptor benchmark (Adaptor<Name>Bench.cpp) runs the fetch of every EMPLOYEE row and the
// insert of 100,000 new ones through its adaptor, against its database's raw C API.
#ifndef BENCH_ADAPTORWORKLOAD_H
#define BENCH_ADAPTORWORKLOAD_H

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorOperation.h"
#include "model/MWAccess.h"
#include "plinth/Plinth.h"

#include <string>
#include <vector>

namespace bench {

constexpr int departmentCount = 1000;
constexpr int employeeCount = 100000;

inline const char* const insertFirstNames[] = {"Ada", "Blaise", "Edsger", "Grace", "Alan", "Barbara", "Donald", "Ken"};
inline const char* const insertLastNames[] = {"Lovelace", "Pascal", "Dijkstra", "Hopper", "Turing",
                                              "Liskov", "Knuth", "Thompson", "Sutherland", "Stroustrup"};

// An employee as the raw side keeps it: strings owned, SALARY a double.
struct RawEmployee {
    long long id;
    std::string firstName;
    std::string lastName;
    double salary;
    std::string hireDate;
    long long departmentID;
};

// The Employee entity of the workloads (dates in GMT), in a model for the adaptor.
inline Ref<MWModel> workloadModel(const char* adaptorName, BXDictionary* connectionDictionary) {
    auto attribute = [](const char* name, const char* column, const char* valueClass, const char* valueType, int width,
                        int precision, int scale) {
        auto plist = make<BXMutableDictionary>();
        plist->setObject(BXStr(name), "name");
        plist->setObject(BXStr(column), "columnName");
        plist->setObject(BXStr(valueClass), "valueClassName");
        if (*valueType) plist->setObject(BXStr(valueType), "valueType");
        if (width) plist->setObject(BXNumber::numberWithInt(width), "width");
        if (precision) plist->setObject(BXNumber::numberWithInt(precision), "precision");
        if (scale) plist->setObject(BXNumber::numberWithInt(scale), "scale");
        plist->setObject(BXStr("GMT"), "serverTimeZone");
        return plist;
    };
    auto attributes = BXArray::arrayWithObjects({
        attribute("id", "EMP_ID", "BXNumber", "q", 0, 0, 0).get(),
        attribute("firstName", "FIRST_NAME", "BXString", "", 30, 0, 0).get(),
        attribute("lastName", "LAST_NAME", "BXString", "", 30, 0, 0).get(),
        attribute("salary", "SALARY", "BXDecimalNumber", "", 0, 10, 2).get(),
        attribute("hireDate", "HIRE_DATE", "BXCalendarDate", "", 0, 0, 0).get(),
        attribute("departmentID", "DEPT_ID", "BXNumber", "q", 0, 0, 0).get(),
    });
    auto entity = make<BXMutableDictionary>();
    entity->setObject(BXStr("Employee"), "name");
    entity->setObject(BXStr("EMPLOYEE"), "externalName");
    entity->setObject(BXStr("MWGenericRecord"), "className");
    entity->setObject(attributes, "attributes");
    entity->setObject(BXArray::arrayWithStrings({"id"}), "primaryKeyAttributes");
    entity->setObject(BXArray::arrayWithStrings({"firstName", "lastName", "salary", "hireDate", "departmentID"}), "classProperties");
    auto model = make<MWModel>();
    model->setName(BXStr("Workloads"));
    model->setAdaptorName(BXStr(adaptorName));
    model->setConnectionDictionary(connectionDictionary);
    model->_addEntityWithPropertyList(entity);
    return model;
}

// One connection of the adaptor of the model, with an open channel.
struct AdaptorSession {
    Ref<MWModel> model;
    MWEntity* employee;
    Ref<MWAdaptor> adaptor;
    Ref<MWAdaptorContext> context;
    Ref<MWAdaptorChannel> channel;

    explicit AdaptorSession(Ref<MWModel> forModel)
        : model(std::move(forModel)), employee(model->entityNamed(BXStr("Employee"))),
          adaptor(MWAdaptor::adaptorWithModel(model)), context(adaptor->createAdaptorContext()),
          channel(context->createAdaptorChannel()) {
        channel->openChannel();
    }
    ~AdaptorSession() { channel->closeChannel(); }
};

// Every employee row through the channel into `rows`; answers the sum of the keys.
inline long long fetchEmployees(MWAdaptorChannel* channel, MWEntity* employee, std::vector<Ref<BXMutableDictionary>>& rows) {
    long long sum = 0;
    channel->selectAttributes(employee->attributesToFetch(),
                              MWFetchSpecification::fetchSpecificationWithEntityName(employee->name(), nullptr, nullptr),
                              false, employee);
    while (Ref<BXMutableDictionary> row = channel->fetchRowWithZone()) {
        sum += static_cast<BXNumber*>(row->objectForKey(std::string_view("id")))->longLongValue();
        rows.push_back(std::move(row));
    }
    return sum;
}

// The values the insert workload's rows are made of, made before the measured section as the
// raw side has its literals; `operations` makes the 100,000 insert operations, keys from the channel.
struct InsertValues {
    std::vector<Ref<BXString>> firstNames, lastNames;
    std::vector<Ref<BXDecimalNumber>> salaries;
    Ref<BXCalendarDate> hired = BXCalendarDate::dateWithYear(2025, 1, 1, 0, 0, 0, BXTimeZone::timeZoneWithName("GMT"));
    std::vector<Ref<BXNumber>> departments;

    InsertValues() {
        for (const char* name : insertFirstNames) firstNames.push_back(BXStr(name));
        for (const char* name : insertLastNames) lastNames.push_back(BXStr(name));
        for (int i = 0; i < 100; ++i) salaries.push_back(BXDecimalNumber::decimalNumberWithMantissa(50000 + i, 0, false));
        for (int d = 1; d <= departmentCount; ++d) departments.push_back(BXNumber::numberWithLongLong(d));
    }

    Ref<BXArray> operations(MWAdaptorChannel* channel, MWEntity* employee) const {
        auto operations = BXMutableArray::arrayWithCapacity(employeeCount);
        for (int i = 0; i < employeeCount; ++i) {
            auto row = make<BXMutableDictionary>();
            row->addEntriesFromDictionary(channel->primaryKeyForNewRowWithEntity(employee));
            row->setObject(firstNames[static_cast<size_t>(i % 8)], "firstName");
            row->setObject(lastNames[static_cast<size_t>(i % 10)], "lastName");
            row->setObject(salaries[static_cast<size_t>(i % 100)], "salary");
            row->setObject(hired, "hireDate");
            row->setObject(departments[static_cast<size_t>(i % departmentCount)], "departmentID");
            auto operation = make<MWAdaptorOperation>();
            operation->initWithEntity(employee);
            operation->setAdaptorOperator(MWAdaptorInsertOperator);
            operation->setChangedValues(row);
            operations->addObject(operation);
        }
        return operations;
    }
};

}  // namespace bench

#endif
