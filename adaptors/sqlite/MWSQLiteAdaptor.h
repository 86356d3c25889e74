// MWSQLiteAdaptor.h - the SQLite adaptor: an embedded database in one file, no server.
//
// A model names it with the adaptor name "SQLite" (bundle "SQLiteMWAdaptor.framework"). Its
// connection dictionary:
//
//   databasePath   the database file; a relative path is taken from the directory that holds
//                  the model, so a model and its database travel together. Created when missing.
//   readOnly       optional boolean: open the file read-only (default no)
//   busyTimeout    optional milliseconds to wait while another connection holds the lock
//                  before reporting the database busy (default 5000)
//   journalMode    optional SQLite journal mode: DELETE, TRUNCATE, PERSIST, MEMORY, WAL or OFF
//
// Each adaptor context is one connection (MWSQLiteConnection.h), opened by its first channel.
// Values are kept as MWSQLiteValues.h says; statements are MWSQLiteExpression's.
#ifndef ADAPTORS_SQLITE_MWSQLITEADAPTOR_H
#define ADAPTORS_SQLITE_MWSQLITEADAPTOR_H

#include "adaptor/MWAdaptor.h"

struct MWSQLiteSettings;

class MWSQLiteAdaptor : public MWAdaptor {
    BX_CLASS(MWSQLiteAdaptor, MWAdaptor)

    MWSQLiteAdaptor() = default;

    // Raises BXInvalidArgumentException saying which key of the connection dictionary is
    // missing or has a value that cannot be used.
    void assertConnectionDictionaryIsValid() override;
    // The settings of the connection dictionary, checked, with the path resolved.
    MWSQLiteSettings settings();

    Ref<MWAdaptorContext> createAdaptorContext() override;
    BXClass* defaultExpressionClass() override;
    // Every SQLite type can be compared in a WHERE clause.
    bool isValidQualifierType(const BXString* typeName, MWModel* model) override;
    // Decimals come back rounded to the attribute's scale, as the column gives them.
    Ref<BXObject> fetchedValueForNumberValue(BXNumber* value, MWAttribute* attribute) override;

    // Registers the classes of the bundle and the adaptor's class operations called by name.
    static void registerClasses();
};

#endif
