// MWTestArchiveDirectory.h - a delegate of key-value archiving that names objects outside an archive.
//
// Stands for each known object by its name, both ways: the archiver writes the name as the
// reference, the unarchiver turns the name back into the object. Its run-time class is defined
// in MWKeyValueArchiverTest.cpp.
#ifndef TESTS_CONTROL_MWTESTARCHIVEDIRECTORY_H
#define TESTS_CONTROL_MWTESTARCHIVEDIRECTORY_H

#include "control/MWControl.h"

#include <map>
#include <string>

class MWTestArchiveDirectory : public BXObject {
    BX_CLASS(MWTestArchiveDirectory, BXObject)
public:
    std::map<std::string, Ref<BXObject>> known;

    Ref<BXObject> referenceFor(MWKeyValueArchiver*, BXObject* object) {
        for (const auto& [name, o] : known)
            if (o.get() == object) return BXStr(name);
        return nullptr;
    }
    Ref<BXObject> objectFor(MWKeyValueUnarchiver*, BXString* reference) {
        auto it = known.find(reference->utf8());
        return it == known.end() ? nullptr : it->second;
    }
    static void registerOperations() {
        static bool done = false;
        if (done) return;
        done = true;
        staticClass()->addMethod("archiver:referenceToEncodeForObject:", BXMethod(&MWTestArchiveDirectory::referenceFor));
        staticClass()->addMethod("unarchiver:objectForReference:", BXMethod(&MWTestArchiveDirectory::objectFor));
    }
};

#endif
