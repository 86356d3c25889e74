// MWPostgreSQLAdaptor.h - the PostgreSQL adaptor: a database server reached through libpq.
//
// A model names it with the adaptor name "PostgreSQL" (bundle "PostgreSQLMWAdaptor.framework").
// Its connection dictionary (every key optional; what is missing comes from libpq's defaults
// and environment):
//
//   host              a host name, or the directory of the server's Unix socket
//   port              the port number, or the socket's number
//   databaseName      the database
//   userName          the role to log in as
//   password          the role's password; it may also come from libpq's password file or
//                     environment. It is never shown: not in a log line, a description, an
//                     exception or the debug output.
//   connectionString  a libpq connection string ("host=/tmp dbname=shop") or URI, read
//                     first; the keys above override what it says
//
// Each adaptor context is one connection (MWPostgreSQLConnection.h), opened by its first
// channel. Values are kept as MWPostgreSQLValues.h says; statements are MWPostgreSQLExpression's.
#ifndef ADAPTORS_POSTGRESQL_MWPOSTGRESQLADAPTOR_H
#define ADAPTORS_POSTGRESQL_MWPOSTGRESQLADAPTOR_H

#include "adaptor/MWAdaptor.h"

class MWPostgreSQLAdaptor : public MWAdaptor {
    BX_CLASS(MWPostgreSQLAdaptor, MWAdaptor)

    MWPostgreSQLAdaptor() = default;

    // Connects once with the connection dictionary; raises MWGeneralAdaptorException with
    // libpq's reason when that fails.
    void assertConnectionDictionaryIsValid() override;
    Ref<MWAdaptorContext> createAdaptorContext() override;
    BXClass* defaultExpressionClass() override;
    // Every type but bytea can be compared in a WHERE clause.
    bool isValidQualifierType(const BXString* typeName, MWModel* model) override;
    // The class, name and connection settings, the password left out.
    Ref<BXString> description() const override;

    // Registers the classes of the bundle and the adaptor's class operations called by name.
    static void registerClasses();
};

#endif
