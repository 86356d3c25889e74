// MWStoredProcedure.h - a stored procedure of the database, described in a model.
//
// A procedure has a name in the model, a name in the database, arguments (attributes whose
// parent is the procedure) and free user information. A model reads each procedure from its own
// file in the model directory on first use and writes it back (MWModel); an entity maps the five
// operation names below to procedures that fetch, insert, delete and generate keys for it.
//
// The name also names the procedure's file, "<name>.storedProcedure": it may contain dots, but
// never "/" or NUL, and is never "." or "..".
#ifndef MODEL_MWSTOREDPROCEDURE_H
#define MODEL_MWSTOREDPROCEDURE_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

class MWModel;

// The operations under which an entity keeps a procedure.
MWACCESS_EXPORT inline constinit const BXConstant MWFetchAllProcedureOperation{"MWFetchAllProcedure"};
MWACCESS_EXPORT inline constinit const BXConstant MWFetchWithPrimaryKeyProcedureOperation{"MWFetchWithPrimaryKeyProcedure"};
MWACCESS_EXPORT inline constinit const BXConstant MWInsertProcedureOperation{"MWInsertProcedure"};
MWACCESS_EXPORT inline constinit const BXConstant MWDeleteProcedureOperation{"MWDeleteProcedure"};
MWACCESS_EXPORT inline constinit const BXConstant MWNextPrimaryKeyProcedureOperation{"MWNextPrimaryKeyProcedure"};

class MWACCESS_EXPORT MWStoredProcedure : public BXObject {
    BX_CLASS(MWStoredProcedure, BXObject)

    MWStoredProcedure() = default;
    ~MWStoredProcedure() override;

    // Sets the name with setName, so that it is validated.
    MWStoredProcedure* initWithName(BXString* name);
    // Reads the procedure's property list ("name", "externalName", "arguments", "userInfo"); the
    // owner is the model. An invalid name raises its validation exception.
    MWStoredProcedure* initWithPropertyList(BXDictionary* plist, BXObject* owner);
    // Nothing to do: the arguments are awake once read.
    void awakeWithPropertyList(BXDictionary*) {}
    // Writes the keys that are set, the arguments sorted by name.
    void encodeIntoPropertyList(BXMutableDictionary* plist);

    BXString* name() const { return _name.get(); }
    BXString* externalName() const { return _externalName.get(); }
    MWModel* model() const { return _model; }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    // A new array of the arguments sorted by name (the stored order stays); none when there are
    // none.
    Ref<BXArray> arguments() const;
    // The text of the procedure's property list.
    Ref<BXString> description() const override;

    // Letters, digits, "#", ".", "@", "_" and every character above 0x7F may start a name; "$"
    // may also follow. "." and "..", and a name used by another procedure of the model, are
    // refused. Answers the validation exception, or none.
    Ref<BXException> validateName(BXString* name);
    // Raises what validateName answers; reads whatever the model still keeps in files first.
    void setName(BXString* name);
    // An empty name is kept as none.
    void setExternalName(BXString* name);
    // Keeps the array itself; an empty one as none.
    void setArguments(BXArray* arguments);
    // Keeps a copy; an empty dictionary as none.
    void setUserInfo(BXDictionary* userInfo);
    // Converts the name from database style (NEXT_ID -> nextId), then every argument's name.
    void beautifyName();

    // === For the other layers of the access layer (not for applications) =====================

    void _setModel(MWModel* model) { _model = model; }
    void _setIsEdited() {}

private:
    // Clears the parent of arguments that leave the procedure.
    void releaseArguments(const BXArray* kept);

    Ref<BXString> _name;
    Ref<BXString> _externalName;
    MWModel* _model = nullptr;
    Ref<BXArray> _arguments;  // in the order given or read
    Ref<BXDictionary> _userInfo;
};

#endif
