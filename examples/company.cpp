// company.cpp - open the example model, fetch the employees of one department who earn more than
// a given salary, and print them.
#include "adaptor/MWAdaptorChannel.h"
#include "control/MWQualifier.h"
#include "control/MWSortOrdering.h"
#include "model/MWAccess.h"
#include "plinth/BXException.h"
#include "plinth/BXProcessInfo.h"

#include <iostream>

// Data flows from the model file to an entity and a channel opened for that model, then through a
// qualified, sorted fetch into dictionaries printed one per line; the exit status is 2 for wrong
// usage, 1 for a BXException and 0 otherwise.
int main(int argc, char** argv) {
    BXSetProcessArguments(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: company MODEL (a copy of Company.mwmodeld with its database: mwtool demo DIR)\n";
        return 2;
    }
    try {
        Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(argv[1]));
        MWEntity* employee = model->entityNamed("Employee");
        Ref<MWAdaptorChannel> channel = MWAdaptorChannel::openChannelForModel(model);

        // The arguments fill the %@ marks in order, and the comparison is strict: a salary of
        // exactly 8000 is left out, 8001 is kept.
        auto qualifier = MWQualifier::qualifierWithQualifierFormat("department.name = %@ and salary > %@", "Research", 8000);
        auto bySalary = BXArray::arrayWithObject(MWSortOrdering::descendingByKey("salary"));
        for (BXDictionary* row : BXEach<BXDictionary>(channel->fetchRows(employee, qualifier, bySalary))) {
            // Salary is fetched as a plain object and printed through its description, while the
            // other three columns are read as strings.
            std::cout << row->stringForKey("firstName")->utf8() << " " << row->stringForKey("lastName")->utf8()
                      << ", " << row->stringForKey("departmentName")->utf8()
                      << ": " << row->objectForKey("salary")->description()->utf8() << "\n";
        }
    } catch (const BXException& exception) {
        std::cerr << "company: " << exception.reason()->utf8() << "\n";
        return 1;
    }
    return 0;
}
