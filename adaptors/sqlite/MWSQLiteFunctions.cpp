// MWSQLiteFunctions.cpp - mw_upper(), mw_like_pattern() and mw_instant() on every connection.
#include "adaptors/sqlite/MWSQLiteFunctions.h"

#include "adaptors/sqlite/MWSQLiteValues.h"

#include "adaptor/MWAdaptorException.h"
#include "plinth/BXException.h"
#include "plinth/BXStringEncoding.h"
#include "plinth/BXTimeZone.h"
#include "sql/MWSQLExpression.h"

#include <algorithm>
#include <string>

namespace mwsqlite {

namespace {

// Three SQL functions are given to a connection by registerFunctions, and SQLite calls them while
// it evaluates a statement. Each answers NULL for a NULL first argument, then reads its text
// through textOf, converts it and hands back a copy, an integer or an error. Errors go back
// through sqlite3_result_error, which makes the statement fail with that message. mw_instant also
// leaves its time zone with SQLite between rows.
std::string_view textOf(sqlite3_value* value) {
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

void resultText(sqlite3_context* context, std::string_view text) {
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void uppercase(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    std::string_view text = textOf(arguments[0]);
    // Text with every byte below 0x80 is mapped byte by byte, without creating a string object.
    // "abc1" becomes "ABC1" here, while "é" takes the path below.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return resultText(context, out);
    }
    Ref<BXString> string = BXString::stringWithBytes(text.data(), text.size(), BXStringEncodingUTF8);
    // Text that is not UTF-8 has no letters to map; it is answered as it is.
    resultText(context, string ? string->simpleUppercaseString()->view() : text);
}

void likePattern(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    std::string_view text = textOf(arguments[0]);
    Ref<BXString> pattern = BXString::stringWithBytes(text.data(), text.size(), BXStringEncodingUTF8);
    if (!pattern) return sqlite3_result_error(context, "mw_like_pattern: the pattern is not UTF-8 text", -1);
    // Only the first UTF-16 unit of the second argument serves as the escape character, and an
    // empty argument, or NULL, which textOf reads as empty, means a backslash.
    std::u16string escape = BXStr(textOf(arguments[1]))->utf16();
    Ref<BXString> converted = MWSQLExpression::sqlPatternFromShellPattern(pattern, escape.empty() ? u'\\' : escape[0]);
    resultText(context, converted->view());
}

void releaseZone(void* zone) { static_cast<BXTimeZone*>(zone)->release(); }

void instant(sqlite3_context* context, int, sqlite3_value** arguments) {
    int type = sqlite3_value_type(arguments[0]);
    if (type == SQLITE_NULL) return sqlite3_result_null(context);
    // A number is read as seconds since 1970 and stands for an instant by itself, so the zone
    // argument is not looked at.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return sqlite3_result_int64(context, dateNumberInstant(sqlite3_value_double(arguments[0])));
    // The zone is looked up once per statement: SQLite keeps it with the constant argument.
    Ref<BXTimeZone> zone(static_cast<BXTimeZone*>(sqlite3_get_auxdata(context, 1)));
    if (!zone) {
        zone = BXTimeZone::timeZoneWithName(textOf(arguments[1]));
        if (!zone) {
            std::string message = "mw_instant: \"" + std::string(textOf(arguments[1])) + "\" is not a time zone";
            return sqlite3_result_error(context, message.c_str(), -1);
        }
        // SQLite takes over one reference and gives it up through releaseZone. The local `zone`
        // keeps its own, because SQLite may drop auxiliary data at once, even inside
        // sqlite3_set_auxdata.
        Ref<BXTimeZone> kept = zone;
        sqlite3_set_auxdata(context, 1, kept.leak(), releaseZone);
    }
    std::string_view text = textOf(arguments[0]);
    if (std::optional<long long> microseconds = dateTextInstant(text, zone)) return sqlite3_result_int64(context, *microseconds);
    // At most 64 bytes of the text are quoted, so a long column value does not flood the message.
    std::string message = "the text \"" + std::string(text.substr(0, 64)) + "\" of a date column is not a timestamp";
    sqlite3_result_error(context, message.c_str(), -1);
}

}  // namespace

void registerFunctions(sqlite3* db) {
    struct Function {
        const char* name;
        int arguments;
        void (*body)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Function functions[] = {{"mw_upper", 1, uppercase}, {"mw_like_pattern", 2, likePattern}, {"mw_instant", 2, instant}};
    for (const Function& f : functions) {
        // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so a body must
        // depend on nothing else. SQLITE_INNOCUOUS lets views and triggers call the functions even
        // where trusted_schema is off.
        int rc = sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                            nullptr, f.body, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            BXException::raise(MWGeneralAdaptorException, "SQLite refused the function \"%s\": %s", f.name, sqlite3_errstr(rc));
    }
}

}  // namespace mwsqlite
