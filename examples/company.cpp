// company.cpp - open the example model and read and write its rows through an adaptor channel:
// fetch the employees of one department who earn more than a given salary, then add a
// department and rename it in one transaction, and remove it in another.
//
// The libraries register their classes when they load, so a program calls no initialisation
// function. Writes run inside a transaction of the channel's context; a scoped transaction
// commits when told to and rolls back when its scope is left otherwise.
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "access/MWAccess.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXProcessInfo.h"

#include <iostream>

namespace {

void printEmployees(MWAdaptorChannel* channel, MWEntity* employee) {
    auto qualifier = MWQualifier::qualifierWithQualifierFormat("department.name = %@ and salary > %@", "Research", 8000);
    auto bySalary = BXArray::arrayWithObject(MWSortOrdering::descendingByKey("salary"));
    // Rows hold the entity's attributes by name; a row may also hold hidden keys ("NeededByMWF0")
    // that the fetch reads for flattened attributes, which a program leaves alone.
    for (BXDictionary* row : BXEach<BXDictionary>(channel->fetchRows(employee, qualifier, bySalary))) {
        std::cout << row->stringForKey("firstName")->utf8() << " " << row->stringForKey("lastName")->utf8() << ", "
                  << row->stringForKey("departmentName")->utf8() << ": " << row->objectForKey("salary")->description()->utf8()
                  << "\n";
    }
}

void addRenameAndRemoveADepartment(MWAdaptorChannel* channel, MWEntity* department) {
    Ref<MWQualifier> theNewOne;
    {
        MWAdaptorContext::Transaction transaction(channel->adaptorContext());
        // The adaptor generates the primary key; it comes back on its own, to be put in the row.
        Ref<BXDictionary> key = channel->primaryKeyForNewRowWithEntity(department);
        auto row = make<BXMutableDictionary>(*key);
        row->setObject(BXStr("Legal"), "name");
        row->setObject(BXDecimalNumber::decimalNumberWithString("250000.00"), "budget");
        channel->insertRow(row, department);
        std::cout << "inserted Department " << key->objectForKey("id")->description()->utf8() << "\n";

        theNewOne = MWQualifier::qualifierWithQualifierFormat("id = %@", key->objectForKey("id"));
        auto renamed = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Legal Affairs")}});
        channel->updateValuesInRowDescribedByQualifier(renamed, theNewOne, department);
        transaction.commit();
    }
    for (BXDictionary* row : BXEach<BXDictionary>(channel->fetchRows(department, theNewOne)))
        std::cout << "renamed it to " << row->stringForKey("name")->utf8() << "\n";
    {
        MWAdaptorContext::Transaction transaction(channel->adaptorContext());
        channel->deleteRowDescribedByQualifier(theNewOne, department);
        transaction.commit();
    }
    std::cout << "deleted it: " << channel->fetchRows(department, theNewOne)->count() << " rows left\n";
}

}  // namespace

int main(int argc, char** argv) {
    BXSetProcessArguments(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: company MODEL (a copy of Company.mwmodeld with its database: mwtool demo DIR)\n";
        return 2;
    }
    try {
        Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(argv[1]));
        Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(model);
        printEmployees(channel, model->entityNamed("Employee"));
        addRenameAndRemoveADepartment(channel, model->entityNamed("Department"));
    } catch (const BXException& exception) {
        std::cerr << "company: " << exception.reason()->utf8() << "\n";
        return 1;
    }
    return 0;
}
