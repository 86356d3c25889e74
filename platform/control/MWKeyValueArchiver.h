// MWKeyValueArchiver.h - archives objects by key into a property list.
//
// Each object becomes a dictionary of the entries its `encodeWithKeyValueArchiver` writes, with
// its class name under "class"; an archive is the dictionary the archiver fills, so the root
// object goes under a key of its own (`encodeObject(root, "root")`, then `dictionary()`):
//
//   { root = { class = MWWidget; name = gizmo; width = 3; }; }
//
// Values: strings and data are kept as they are; numbers as numbers, which a text property
// list writes as their text; an array becomes an array of its elements archived, a dictionary a
// dictionary of its values archived (one holding the key "class" is refused: it would read back
// as an object). `encodeInt` and `encodeBool` write text ("42", "YES"/"NO"), which
// `MWKeyValueUnarchiver` reads back, as it does numbers. None writes nothing.
//
// An object archived twice is written twice and read back as two objects; what several objects
// share, or what lies outside the archive (an editing context), is archived as a reference: the
// delegate's `archiver:referenceToEncodeForObject:` (called by name) answers a property-list
// value that stands for the object, and the unarchiver's delegate turns it back. Without a
// delegate, or when it answers none, nothing is written for the reference. An object met again
// while it is being archived raises BXInvalidArgumentException: an archive holds no cycles.
#ifndef CONTROL_MWKEYVALUEARCHIVER_H
#define CONTROL_MWKEYVALUEARCHIVER_H

#include "control/MWControlExport.h"
#include "control/MWKeyValueArchiving.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <string_view>
#include <vector>

class MWCONTROL_EXPORT MWKeyValueArchiver : public BXObject {
    BX_CLASS(MWKeyValueArchiver, BXObject)

    MWKeyValueArchiver();
    ~MWKeyValueArchiver() override;
    MWKeyValueArchiver* init() { return this; }

    // Raises BXInvalidArgumentException for a value that cannot be archived by key, naming its
    // class and the key.
    void encodeObject(BXObject* object, BXString* key);
    void encodeObject(BXObject* object, std::string_view key) { encodeObject(object, BXStr(key)); }
    void encodeReferenceToObject(BXObject* object, BXString* key);
    void encodeReferenceToObject(BXObject* object, std::string_view key) { encodeReferenceToObject(object, BXStr(key)); }
    void encodeBool(bool value, BXString* key);
    void encodeBool(bool value, std::string_view key) { encodeBool(value, BXStr(key)); }
    void encodeInt(int value, BXString* key);
    void encodeInt(int value, std::string_view key) { encodeInt(value, BXStr(key)); }

    // The archive so far.
    Ref<BXDictionary> dictionary() const;

    // Not owned.
    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate) { _delegate = delegate; }

    static void registerOperations();

private:
    // The property-list form of a value; `key` names it in messages.
    Ref<BXObject> archived(BXObject* value, BXString* key);
    void put(BXObject* value, BXString* key);

    Ref<BXMutableDictionary> _root;
    // The dictionary being written, innermost last, and the objects being archived.
    std::vector<BXMutableDictionary*> _open;
    std::vector<const BXObject*> _inProgress;
    BXWeak<BXObject> _delegate;
};

#endif
