// MWStoredProcedure.h - a stored procedure of the database, described in a model.
//
// A procedure has a name in the model, a name in the database, arguments (attributes whose
// parent is the procedure) and free user information. A model reads each procedure from its own
// file in the model directory on first use and writes it back; an entity maps the five
// operation names below to procedures that fetch, insert, delete and generate keys for it.
#ifndef MODEL_MWSTOREDPROCEDURE_H
#define MODEL_MWSTOREDPROCEDURE_H

#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

class MWModel;

inline constinit const BXConstant MWFetchAllProcedureOperation{"MWFetchAllProcedure"};
inline constinit const BXConstant MWFetchWithPrimaryKeyProcedureOperation{"MWFetchWithPrimaryKeyProcedure"};
inline constinit const BXConstant MWInsertProcedureOperation{"MWInsertProcedure"};
inline constinit const BXConstant MWDeleteProcedureOperation{"MWDeleteProcedure"};
inline constinit const BXConstant MWNextPrimaryKeyProcedureOperation{"MWNextPrimaryKeyProcedure"};

class MWStoredProcedure : public BXObject {
    BX_CLASS(MWStoredProcedure, BXObject)

    MWStoredProcedure() = default;
    ~MWStoredProcedure() override;

    // The owner is the model. Raises BXInvalidArgumentException for a name that cannot name
    // the procedure's file.
    MWStoredProcedure* initWithPropertyList(BXDictionary* plist, BXObject* owner);
    void awakeWithPropertyList(BXDictionary*) {}
    void encodeIntoPropertyList(BXMutableDictionary* plist);

    BXString* name() const { return _name.get(); }
    BXString* externalName() const { return _externalName.get(); }
    MWModel* model() const { return _model; }
    BXDictionary* userInfo() const { return _userInfo.get(); }
    // The arguments sorted by name; none when there are none.
    Ref<BXArray> arguments() const;
    Ref<BXString> description() const override;

    // Letters, digits, "#", ".", "@", "_" and characters above 0x7F may start a name; "$" may
    // follow. A name used by another procedure of the model is refused.
    Ref<BXException> validateName(BXString* name);
    void setName(BXString* name);
    void beautifyName();

    void _setModel(MWModel* model) { _model = model; }
    void _setIsEdited() {}

private:
    Ref<BXString> _name;
    Ref<BXString> _externalName;
    MWModel* _model = nullptr;
    Ref<BXArray> _arguments;  // in the order given or read
    Ref<BXDictionary> _userInfo;
};

#endif
