// MWKeyValueUnarchiver.h - makes objects from a property list archived by key.
//
// Reads what `MWKeyValueArchiver` writes. A dictionary holding "class" is made into an object:
// the class must be registered for key-value archiving (`MWKeyValueArchiving.h`), else
// BXInvalidArgumentException names it; an instance is allocated and asked to
// `initWithKeyValueUnarchiver`, during which the `decode...ForKey` operations read that
// dictionary's entries, and `parent` answers the object whose entries hold this one. Arrays and
// other dictionaries come back with their values read the same way; strings, data and numbers
// as they are.
//
// A reference (`decodeObjectReferenceForKey`) is handed to the delegate's
// `unarchiver:objectForReference:` (called by name), whose answer is the object; none without a
// delegate. Once the archive is read, `finishInitializationOfObjects` and then `awakeObjects`
// call each object's hooks, once each, in the order the objects were made; an object that needs
// another one awake first asks `ensureObjectAwake`.
//
// The unarchiver owns the objects it made until it goes away.
#ifndef CONTROL_MWKEYVALUEUNARCHIVER_H
#define CONTROL_MWKEYVALUEUNARCHIVER_H

#include "control/MWControlExport.h"
#include "control/MWKeyValueArchiving.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <string_view>
#include <unordered_set>
#include <vector>

class MWCONTROL_EXPORT MWKeyValueUnarchiver : public BXObject {
    BX_CLASS(MWKeyValueUnarchiver, BXObject)

    MWKeyValueUnarchiver();
    ~MWKeyValueUnarchiver() override;
    MWKeyValueUnarchiver* initWithDictionary(BXDictionary* archive);

    Ref<BXObject> decodeObjectForKey(BXString* key);
    Ref<BXObject> decodeObjectForKey(std::string_view key) { return decodeObjectForKey(BXStr(key)); }
    Ref<BXObject> decodeObjectReferenceForKey(BXString* key);
    Ref<BXObject> decodeObjectReferenceForKey(std::string_view key) { return decodeObjectReferenceForKey(BXStr(key)); }
    // No for an absent entry.
    bool decodeBoolForKey(BXString* key);
    bool decodeBoolForKey(std::string_view key) { return decodeBoolForKey(BXStr(key)); }
    // Zero for an absent entry.
    int decodeIntForKey(BXString* key);
    int decodeIntForKey(std::string_view key) { return decodeIntForKey(BXStr(key)); }

    // The object whose entries are being read around the current one; none at the top.
    BXObject* parent() const;

    void finishInitializationOfObjects();
    void awakeObjects();
    // Awakes an object this unarchiver made, unless it is awake already (or being awoken).
    void ensureObjectAwake(BXObject* object);

    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate) { _delegate = delegate; }

    static void registerOperations();

private:
    struct Made {
        Ref<BXObject> object;
        MWKeyValueArchiving* archiving;
    };
    Ref<BXObject> entry(BXString* key) const;
    Ref<BXObject> unarchived(BXObject* value);
    Ref<BXObject> makeObject(BXDictionary* entries);
    MWKeyValueArchiving* madeHere(const BXObject* object) const;

    Ref<BXDictionary> _archive;
    // The entries being read and the object they make, innermost last.
    struct Open {
        BXDictionary* entries;
        BXObject* object;
    };
    std::vector<Open> _open;
    std::vector<Made> _made;
    std::unordered_set<const BXObject*> _finished, _awake;
    BXWeak<BXObject> _delegate;
};

#endif
