// MWToolSupport.h - opening models and reading entities, qualifiers and orderings for mwtool.
//
// Each helper turns what the library raises into an MWToolUserError whose one line names the
// file, entity or text at fault, so that every subcommand reports its errors the same way.
#ifndef TOOLS_MWTOOL_MWTOOLSUPPORT_H
#define TOOLS_MWTOOL_MWTOOLSUPPORT_H

#include "MWTool.h"

#include "adaptor/MWAdaptorChannel.h"
#include "access/MWAccess.h"
#include "plinth/BXCalendarDate.h"
#include "sql/MWSQLExpression.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>


// The text as one line: surrounding white space dropped, inner line breaks joined by "; ".
std::string MWToolOneLine(std::string_view text);

// The text for quoting on one line: printable ASCII as it is, '"' and '\\' escaped, line breaks
// and tabs as \n, \r and \t, every other byte as \xHH.
std::string MWToolEscaped(std::string_view text);

// A model read from its file, in a model group of its own so that its relationships resolve.
struct MWToolModel {
    Ref<MWModelGroup> group;
    Ref<MWModel> model;
};
// Raises MWToolUserError "cannot read model PATH: why".
MWToolModel MWToolOpenModel(const std::string& path);
// Raises MWToolUserError "no entity "NAME" in model PATH".
MWEntity* MWToolEntityNamed(MWModel* model, const std::string& name);

// The qualifier of the control layer's text form for the entity, quoted dates compared with date
// attributes read as dates; none for blank text. Raises MWToolUserError "qualifier "TEXT": why",
// also for a key that reaches no attribute of the entity.
Ref<MWQualifier> MWToolQualifier(const std::string& text, MWEntity* entity);
// One ordering per "KEY", "KEY:desc", "KEY:ci" or "KEY:ci:desc"; raises MWToolUserError
// "sort "TEXT": why" for another suffix or a key the entity has no attribute for.
Ref<BXArray> MWToolSortOrderings(const std::vector<std::string>& sorts, MWEntity* entity);
// The fetch of `fetch` and `sql`: the entity, the optional qualifier (argument 3) and --sort.
Ref<MWFetchSpecification> MWToolFetchSpecification(const MWToolInvocation& invocation, MWEntity* entity);
// The SELECT of the entity's attributes to fetch in the SQL of the model's adaptor.
Ref<MWSQLExpression> MWToolSelectExpression(MWFetchSpecification* fetch, MWEntity* entity, bool lock);
// The bindings of an expression, one line each: "  placeholder name = value".
std::string MWToolBindingsText(MWSQLExpression* expression);

// Schema-generation options that drop the tables and primary-key support, create them, or both.
Ref<BXDictionary> MWToolSchemaOptions(bool drop, bool create);

// The text a value shows: NULL for MWNull, decimals exact, dates with their time zone and the
// fraction of their second when it is not 0, data as hex in angle brackets. A date's text reads
// back through MWToolDateFromText as the same instant.
std::string MWToolValueText(BXObject* value);
// A date written as dates print ("2024-03-01 09:00:00 +0100", with a fraction of up to six
// digits after the seconds when it has one) or as a day ("2024-03-01", midnight in the default
// time zone); none for other text.
Ref<BXCalendarDate> MWToolDateFromText(const std::string& text);

// A counter on standard error while it is a terminal; silent otherwise.
class MWToolProgress {
public:
    MWToolProgress(std::string label, size_t total);
    ~MWToolProgress();
    void advance(size_t by = 1);

private:
    std::string _label;
    size_t _total;
    size_t _done = 0;
    size_t _shown = 0;
    std::chrono::steady_clock::time_point _lastShown;
    bool _enabled;
};

#endif
