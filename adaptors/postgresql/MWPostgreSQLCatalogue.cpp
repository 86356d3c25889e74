// MWPostgreSQLCatalogue.cpp - tables, columns, keys and stored procedures read from the server's
// catalogue, and running stored procedures.
#include "adaptors/postgresql/MWPostgreSQLChannel.h"

#include "adaptors/postgresql/MWPostgreSQLContext.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"
#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWEntity.h"
#include "model/MWModel.h"
#include "model/MWStoredProcedure.h"
#include "plinth/BXException.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// The argument directions of stored procedures.
constexpr int returnValueDirection = 0;
constexpr int inDirection = 1;
constexpr int outDirection = 2;
constexpr int inOutDirection = 3;

// Works byte by byte. The cast to unsigned char is needed because `std::tolower` is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Null and text that does not start with a number both give 0, which attributeForColumn reads as
// "no width" or "no precision".
int intValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return 0;
    const char* text = PQgetvalue(result, row, column);
    int value = 0;
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return value;
}

// Null and empty text look the same in the answer; a caller that has to tell them apart asks
// `PQgetisnull` itself.
std::string textValue(const PGresult* result, int row, int column) {
    return PQgetisnull(result, row, column) ? std::string() : std::string(PQgetvalue(result, row, column));
}

// The value class and external type of an information_schema data type.
std::pair<std::string, std::string_view> typeOf(const std::string& dataType) {
    if (dataType == "smallint" || dataType == "integer" || dataType == "bigint" || dataType == "real" ||
        dataType == "double precision" || dataType == "boolean")
        return {dataType, "BXNumber"};
    if (dataType == "numeric") return {dataType, "BXDecimalNumber"};
    if (dataType == "bytea") return {dataType, "BXData"};
    // The long standard names are shortened here, and the short form becomes the attribute's
    // external type; the types above keep the catalogue's name.
    if (dataType == "timestamp with time zone") return {"timestamptz", "BXCalendarDate"};
    if (dataType == "timestamp without time zone") return {"timestamp", "BXCalendarDate"};
    if (dataType == "date") return {dataType, "BXCalendarDate"};
    if (dataType == "character varying") return {"varchar", "BXString"};
    if (dataType == "character") return {"char", "BXString"};
    // Whatever is not listed, such as text or uuid, is handled as a string under its own type
    // name.
    return {dataType, "BXString"};
}

// An attribute named after its column (EMP_ID: empId), typed from the catalogue.
Ref<MWAttribute> attributeForColumn(const std::string& column, const std::string& dataType, int width, int precision,
                                    int scale, bool allowsNull) {
    auto attribute = make<MWAttribute>();
    Ref<BXString> columnName = BXStr(column);
    attribute->setName(nameForExternalName(columnName, BXStr("_"), false));
    attribute->setColumnName(columnName);
    auto [externalType, valueClass] = typeOf(dataType);
    attribute->setExternalType(BXStr(externalType));
    attribute->setValueClassName(BXStr(valueClass));
    // Tests the external type, not the value class, because one class serves several number types.
    // Boolean shares BXNumber but gets no value type here.
    if (externalType == "real" || externalType == "double precision") attribute->setValueType(BXStr("d"));
    else if (externalType == "smallint" || externalType == "integer") attribute->setValueType(BXStr("i"));
    else if (externalType == "bigint") attribute->setValueType(BXStr("q"));
    // A varchar(40) column arrives with width 40; an integer or an unlimited text column arrives
    // with 0 and keeps its width unset.
    if (width > 0) attribute->setWidth(static_cast<unsigned>(width));
    // numeric(10,2) sets precision 10 and scale 2. A numeric declared without limits has a null
    // precision, read as 0, and then the scale is left alone too.
    if (valueClass == "BXDecimalNumber" && precision > 0) {
        attribute->setPrecision(static_cast<unsigned>(precision));
        attribute->setScale(scale);
    }
    attribute->setAllowsNull(allowsNull);
    return attribute;
}

// The text parameters of a catalogue query.
struct TextParameters {
    mwpostgresql::Parameters parameters;
    explicit TextParameters(std::initializer_list<std::string_view> values) {
        // The order of the list is the order of the placeholders: the first value is $1. Names
        // sent this way are never pasted into the SQL, so a quote in a table name needs no
        // escaping.
        for (std::string_view value : values) parameters.add(BXStr(value), nullptr);
    }
};

// Appends the foreign keys of the table in the current schema, each with its column pairs in key order.
void readForeignKeys(mwpostgresql::Connection& connection, BXString* table, std::vector<MWCatalogueForeignKey>& keys) {
    TextParameters keysOf({table->view()});
    // Unnesting both column arrays together pairs the nth referencing column with the nth
    // referenced one. The ordering keeps the rows of one constraint next to each other, which the
    // grouping loop below depends on.
    mwpostgresql::Result result = connection.executePrepared(
        "SELECT c.conname, r.relname, a.attname, ra.attname FROM pg_constraint c "
        "JOIN pg_class t ON t.oid = c.conrelid JOIN pg_class r ON r.oid = c.confrelid "
        "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(attnum, refnum, position) "
        "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum "
        "JOIN pg_attribute ra ON ra.attrelid = c.confrelid AND ra.attnum = k.refnum "
        "WHERE c.contype = 'f' AND t.relnamespace = current_schema()::regnamespace AND t.relname = $1 "
        "ORDER BY c.conname, k.position",
        keysOf.parameters);
    std::string last;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::string name = textValue(result.get(), row, 0);
        // A change of constraint name starts a new key: rows fk_a, fk_a, fk_b give two keys, the
        // first with two column pairs. Row 0 always starts one, since `keys` may still end with a
        // key of the table read before.
        if (row == 0 || name != last) keys.push_back({table->utf8(), textValue(result.get(), row, 1), {}});
        last = name;
        keys.back().columns.emplace_back(textValue(result.get(), row, 2), textValue(result.get(), row, 3));
    }
}

// The first column of every row of a catalogue query, as strings.
Ref<BXArray> namesFromQuery(mwpostgresql::Connection& connection, const char* query) {
    mwpostgresql::Result result = connection.execute(query);
    auto names = BXMutableArray::array();
    for (int row = 0; row < PQntuples(result.get()); ++row) names->addObject(BXStr(textValue(result.get(), row, 0)));
    return names;
}

}  // namespace

// --- Tables ---------------------------------------------------------------------------------------------------

Ref<BXArray> MWPostgreSQLChannel::describeTableNames() {
    // Views are left out by the table type, and tables outside the connection's current schema are
    // not listed.
    return namesFromQuery(connection("describeTableNames"),
                          "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                          "AND table_type = 'BASE TABLE' ORDER BY table_name");
}

Ref<MWModel> MWPostgreSQLChannel::describeModelWithTableNames(BXArray* tableNames) {
    // The local reference hides the method of the same name, hence the explicit `this->`.
    mwpostgresql::Connection& connection = this->connection("describeModelWithTableNames:");
    auto model = make<MWModel>();
    model->setAdaptorName(adaptorContext()->adaptor()->name());
    model->setConnectionDictionary(adaptorContext()->adaptor()->connectionDictionary());
    // Gathered over all tables and turned into relationships only after the loop, because a key
    // may refer to a table whose entity is not in the model yet.
    std::vector<MWCatalogueForeignKey> foreignKeys;
    for (BXString* table : BXEach<BXString>(tableNames)) {
        TextParameters columnsOf({table->view()});
        mwpostgresql::Result columns = connection.executePrepared(
            "SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, is_nullable "
            "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = $1 "
            "ORDER BY ordinal_position",
            columnsOf.parameters);
        // The name is compared exactly, so one in another letter case or schema also ends here.
        // The exception abandons the whole model, not just this table.
        if (PQntuples(columns.get()) == 0)
            BXException::raise(MWGeneralAdaptorException, "describeModelWithTableNames: no table \"%@\" in the database",
                               table);
        auto entity = make<MWEntity>();
        Ref<BXString> entityName = nameForExternalName(table, BXStr("_"), true);
        entity->setName(entityName);
        entity->setExternalName(table);
        entity->setClassName(BXStr("MWGenericRecord"));
        auto attributes = BXMutableArray::array();
        for (int row = 0; row < PQntuples(columns.get()); ++row) {
            std::string dataType = textValue(columns.get(), row, 1);
            // The catalogue reports a precision for integer and floating types as well, counted in
            // bits (32 for integer), so precision and scale are read for numeric alone.
            bool exact = dataType == "numeric";
            Ref<MWAttribute> attribute = attributeForColumn(
                textValue(columns.get(), row, 0), dataType, intValue(columns.get(), row, 2),
                exact ? intValue(columns.get(), row, 3) : 0, exact ? intValue(columns.get(), row, 4) : 0,
                textValue(columns.get(), row, 5) == "YES");
            entity->addAttribute(attribute);
            attributes->addObject(attribute);
        }
        TextParameters keyOf({table->view()});
        mwpostgresql::Result key = connection.executePrepared(
            "SELECT k.column_name FROM information_schema.table_constraints c "
            "JOIN information_schema.key_column_usage k ON k.constraint_name = c.constraint_name "
            "AND k.table_schema = c.table_schema AND k.table_name = c.table_name "
            "WHERE c.constraint_type = 'PRIMARY KEY' AND c.table_schema = current_schema() AND c.table_name = $1 "
            "ORDER BY k.ordinal_position",
            keyOf.parameters);
        auto keyAttributes = BXMutableArray::array();
        for (int row = 0; row < PQntuples(key.get()); ++row) {
            std::string column = textValue(key.get(), row, 0);
            // The outer loop follows the key's own column order, which can differ from the
            // table's: a key declared on (b, a) lists b first. A table without a primary key ends
            // with an empty array.
            for (MWAttribute* attribute : BXEach<MWAttribute>(attributes))
                if (attribute->columnName()->view() == column) keyAttributes->addObject(attribute);
        }
        entity->setPrimaryKeyAttributes(keyAttributes);
        entity->setClassProperties(attributes);
        entity->setAttributesUsedForLocking(attributes);
        model->addEntity(entity);
        readForeignKeys(connection, table, foreignKeys);
    }
    // Every described table has its entity by now, so keys between tables can be resolved in
    // either direction.
    addRelationshipsForForeignKeys(model, foreignKeys);
    return model;
}

// --- Stored procedures -----------------------------------------------------------------------------------------

Ref<BXArray> MWPostgreSQLChannel::describeStoredProcedureNames() {
    // Overloaded routines share a name and have a catalogue row each; DISTINCT lists the name
    // once.
    return namesFromQuery(connection("describeStoredProcedureNames"),
                          "SELECT DISTINCT routine_name FROM information_schema.routines "
                          "WHERE routine_schema = current_schema() ORDER BY routine_name");
}

void MWPostgreSQLChannel::addStoredProceduresNamed(BXArray* storedProcedureNames, MWModel* model) {
    mwpostgresql::Connection& connection = this->connection("addStoredProceduresNamed:toModel:");
    for (BXString* name : BXEach<BXString>(storedProcedureNames)) {
        TextParameters routine({name->view()});
        // The left join keeps a routine that has no parameters as one row with null parameter
        // columns, so an empty result means that the routine itself does not exist.
        mwpostgresql::Result arguments = connection.executePrepared(
            "SELECT p.parameter_name, p.parameter_mode, p.data_type, r.data_type FROM information_schema.routines r "
            "LEFT JOIN information_schema.parameters p ON p.specific_schema = r.specific_schema "
            "AND p.specific_name = r.specific_name WHERE r.routine_schema = current_schema() AND r.routine_name = $1 "
            "ORDER BY r.specific_name, p.ordinal_position",
            routine.parameters);
        if (PQntuples(arguments.get()) == 0)
            BXException::raise(MWGeneralAdaptorException,
                               "addStoredProceduresNamed:toModel: no function or procedure \"%@\" in the database", name);
        auto procedure = make<MWStoredProcedure>();
        procedure->initWithName(nameForExternalName(name, BXStr("_"), false));
        procedure->setExternalName(name);
        auto list = BXMutableArray::array();
        bool hasOutput = false;
        for (int row = 0; row < PQntuples(arguments.get()); ++row) {
            // Skips the null row of a routine without parameters and also unnamed parameters,
            // which could not be written in a call that passes arguments by name.
            if (PQgetisnull(arguments.get(), row, 0)) continue;
            std::string mode = textValue(arguments.get(), row, 1);
            Ref<MWAttribute> argument =
                attributeForColumn(textValue(arguments.get(), row, 0), textValue(arguments.get(), row, 2), 0, 0, 0, true);
            // Any mode other than OUT and INOUT counts as input.
            int direction = mode == "OUT" ? outDirection : mode == "INOUT" ? inOutDirection : inDirection;
            hasOutput = hasOutput || direction != inDirection;
            argument->setParameterDirection(direction);
            argument->setStoredProcedure(procedure);
            list->addObject(argument);
        }
        // The routine's return type is repeated beside its parameters, so row 0 has it even when
        // there are none. A procedure has a null type, which reads as empty text and adds no
        // return value.
        std::string returnType = textValue(arguments.get(), 0, 3);
        if (!hasOutput && !returnType.empty() && returnType != "void" && returnType != "record") {
            Ref<MWAttribute> result = attributeForColumn(name->utf8(), returnType, 0, 0, 0, true);
            // Replaces only the attribute name; the column name stays the routine's name given
            // above.
            result->setName(BXStr("returnValue"));
            result->setParameterDirection(returnValueDirection);
            result->setStoredProcedure(procedure);
            list->addObject(result);
        }
        procedure->setArguments(list);
        model->addStoredProcedure(procedure);
    }
}

// Asks the server once per name and channel. An unknown name raises before anything is stored, so
// it is looked up again next time.
char MWPostgreSQLChannel::procedureKind(const std::string& name) {
    auto known = _procedureKinds.find(name);
    if (known != _procedureKinds.end()) return known->second;
    TextParameters routine({name});
    mwpostgresql::Result result = connection("executeStoredProcedure:withValues:")
                                      .executePrepared("SELECT p.prokind FROM pg_proc p WHERE p.proname = $1 "
                                                       "AND pg_function_is_visible(p.oid) LIMIT 1",
                                                       routine.parameters);
    if (PQntuples(result.get()) == 0)
        BXException::raise(MWGeneralAdaptorException, "no function or procedure \"%s\" in the database", name);
    char kind = PQgetvalue(result.get(), 0, 0)[0];
    _procedureKinds.emplace(name, kind);
    return kind;
}

void MWPostgreSQLChannel::executeStoredProcedure(MWStoredProcedure* storedProcedure, BXDictionary* values) {
    connection("executeStoredProcedure:withValues:");
    if (isFetchInProgress()) cancelFetch();
    // Cleared before anything below can raise, so a failed call does not leave the values of the
    // call before it.
    _returnValues = nullptr;
    BXString* externalName = storedProcedure->externalName() ? storedProcedure->externalName() : storedProcedure->name();
    // The name is quoted in the statement, where the server no longer folds case itself. Lowering
    // it first makes GET_TOTAL reach a routine created without quotes, stored as get_total.
    std::string name = lowered(externalName->view());
    bool isProcedure = procedureKind(name) == 'p';

    // Arguments by name, so that their order in the model does not matter.
    Statement statement;
    std::string list;
    Ref<BXArray> arguments = storedProcedure->arguments();
    for (MWAttribute* argument : BXEach<MWAttribute>(arguments)) {
        int direction = argument->parameterDirection();
        bool input = direction == inDirection || direction == inOutDirection;
        // A function's output arguments must stay out of the call, while a procedure's have to
        // appear in it. The return value argument is left out for both.
        if (!input && !(isProcedure && direction == outDirection)) continue;
        BXString* column = argument->columnName() ? argument->columnName() : argument->name();
        list += list.empty() ? "" : ", ";
        list += '"' + lowered(column->view()) + "\" => ";
        if (!input) {
            list += "NULL";  // a procedure's output argument is named in the call, without a value
            continue;
        }
        BXObject* value = values ? values->objectForKey(argument->name()) : nullptr;
        // A missing value, or no dictionary at all, is sent as an explicit null, so a default
        // declared on the server does not apply.
        statement.parameters.add(value ? value : MWNull::null(), argument);
        // Counted after adding, so numbers start at 1 and output arguments use none: inputs a and
        // c around an output b give `"a" => $1, "b" => NULL, "c" => $2` for a procedure.
        list += "$" + std::to_string(statement.parameters.count());
    }
    statement.text = std::make_shared<const std::string>((isProcedure ? "CALL \"" : "SELECT * FROM \"") + name + "\"(" + list + ")");
    mwpostgresql::Result result = run(statement);
    // A call that produces no result set, such as a procedure without output arguments, stops here
    // with `_returnValues` still none.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return;

    // Output arguments from the columns of their names; the column none names is the return value.
    auto returned = make<BXMutableDictionary>();
    MWAttribute* returnArgument = nullptr;
    for (MWAttribute* argument : BXEach<MWAttribute>(arguments))
        if (argument->parameterDirection() == returnValueDirection) returnArgument = argument;
    // Only a reply of exactly one row can supply argument values; with none or several the loop
    // below does not run.
    bool single = PQntuples(result.get()) == 1;
    for (int column = 0; single && column < PQnfields(result.get()); ++column) {
        std::string columnName = PQfname(result.get(), column);
        MWAttribute* target = nullptr;
        for (MWAttribute* argument : BXEach<MWAttribute>(arguments)) {
            int direction = argument->parameterDirection();
            BXString* argumentColumn = argument->columnName() ? argument->columnName() : argument->name();
            if ((direction == outDirection || direction == inOutDirection) && lowered(argumentColumn->view()) == columnName)
                target = argument;
        }
        // A function total that returns an integer answers one column named total. It matches no
        // output argument, so its value is filed under the return value argument's name.
        if (!target) target = returnArgument;
        if (!target) continue;
        const char* text = PQgetisnull(result.get(), 0, column) ? nullptr : PQgetvalue(result.get(), 0, column);
        internal::MWRowValues value;
        value.start(1);
        mwpostgresql::ColumnReader(target).read(text, static_cast<size_t>(PQgetlength(result.get(), 0, column)), value, 0);
        returned->setObject(value.objectAt(0), target->name());
        // Used up after the first column that falls to it, so later unmatched columns are skipped
        // instead of overwriting the value.
        if (target == returnArgument) returnArgument = nullptr;
    }
    // Once there is a result set this is a dictionary, possibly empty, which differs from the none
    // left by a call without one.
    _returnValues = returned;
    // A function that answers rows (a set, or a table) is fetched like a select.
    bool answersValues = returned->count() > 0;
    if (!answersValues && PQntuples(result.get()) > 0) {
        // The row count is tested before the result is moved into the channel. Reading restarts at
        // row 0, and an empty result with no values starts no fetch.
        _result = std::move(result);
        _row = 0;
        setAttributesToFetch(describeResults());
    }
}
