// MWModelFiles.cpp - reading and writing models: model directories and single-file models.
//
// A model directory holds "index.mwmodeld" (the table of contents; "mwmodel.plist" is read in
// its place when it is missing), one "<entity>.plist" per entity and one
// "<procedure>.storedProcedure" per stored procedure. A single-file model is one dictionary
// holding everything but stored procedures.
//
// Writing a model directory never lets a reader see a partial model, nor a moment without one:
//   1. every file is written into a new sibling directory "<path>.writing.<pid>.<n>" and
//      flushed, and so is that directory;
//   2. the new directory and the existing model swap places in one step (renameat2 with
//      RENAME_EXCHANGE; a file system that cannot swap gets two renames), or the new directory
//      is renamed to the path when there is no model yet;
//   3. only then is an older "<path>~" removed and the previous model moved to "<path>~"; the
//      parent directory is flushed, so the renames survive a crash;
//   4. a failure before the new model is in place leaves the model at the path as it was, the
//      failed output replaces any older "<path>#", and the exception is raised again. A first
//      write that fails leaves no model at the path. Every failure, a flush included, raises
//      with the system's reason.
#include "model/MWModel.h"

#include "model/MWEntity.h"
#include "model/MWStoredProcedure.h"
#include "model/internal/MWModelFile.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWModelNames.h"
#include "model/internal/MWPropertyListValues.h"

#include "control/MWObserverCenter.h"
#include "plinth/BXException.h"
#include "plinth/BXFileManager.h"
#include "plinth/BXPropertyList.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

using internal::MWCopy;

namespace {

constexpr std::string_view tableOfContentsFile = "index.mwmodeld";
constexpr std::string_view oldTableOfContentsFile = "mwmodel.plist";
constexpr std::string_view modelVersion = "2.1";

Ref<BXString> withoutExtension(const BXString* path) {
    return path->lastPathComponent()->stringByDeletingPathExtension();
}

bool exists(const std::string& path) {
    return BXFileManager::defaultManager()->fileExistsAtPath(BXStr(path), nullptr);
}

[[noreturn]] void raiseUnableToRead(const BXString* path, const BXFileReadFailure& failure) {
    BXException::raise(BXInvalidArgumentException, "Unable to read %@: %s\n", path, failure.reason);
}

void writePlist(const BXObject* plist, const std::string& path) {
    if (!BXWritePropertyListToFile(plist, path, true))
        BXException::raise(BXInvalidArgumentException, "Unable to save file %@: %s\n", BXStr(path), std::strerror(errno));
}

// The "entities" array of a table of contents or a single-file model; any other value is
// refused, since reading on would drop every entity the file names.
BXArray* entityList(BXDictionary* plist, const char* holder) {
    BXObject* entities = plist->objectForKey("entities");
    if (entities && !BXCast<BXArray>(entities))
        BXException::raise(BXInvalidArgumentException, "%s \"entities\" is not an array\n", holder);
    return BXCast<BXArray>(entities);
}

}  // namespace

// --- Reading ---------------------------------------------------------------------------------

MWModel* MWModel::initWithContentsOfFile(BXString* path) {
    if (!path || path->isEmpty()) BXException::raise(BXInvalidArgumentException, "empty path\n");
    BXFileManager* files = BXFileManager::defaultManager();
    bool isDirectory = false;
    if (!files->fileExistsAtPath(path, &isDirectory))
        BXException::raise(BXInvalidArgumentException, "File not found %@\n", path);

    Ref<BXString> directory(path);
    if (!isDirectory) {
        if (!path->pathExtension()->isEqualToString("mwmodeld")) {
            BXFileReadFailure failure;
            Ref<BXDictionary> plist = internal::MWReadModelFile(path->view(), failure);
            if (!plist) raiseUnableToRead(path, failure);
            initWithPropertyList(plist, nullptr);
            setName(withoutExtension(path));
            _setPath(path);
            awakeWithPropertyList(plist);
            return this;
        }
        // The table of contents itself was named: read its directory.
        directory = path->stringByDeletingLastPathComponent();
    }
    // Every file is read from the directory opened here, whatever is at the path later.
    Ref<BXString> index = directory->stringByAppendingPathComponent(tableOfContentsFile);
    BXFileReadFailure failure;
    _directory = internal::MWModelDirectory::open(directory->utf8(), failure);
    if (!_directory) raiseUnableToRead(index, failure);
    // The older table of contents stands in only for one that is not there: one that is there
    // but cannot be read may list more than the older one.
    Ref<BXDictionary> tableOfContents = _directory->read(tableOfContentsFile, failure);
    if (!tableOfContents && failure.number == ENOENT) {
        BXFileReadFailure oldFailure;
        tableOfContents = _directory->read(oldTableOfContentsFile, oldFailure);
        if (!tableOfContents && oldFailure.number != ENOENT)
            raiseUnableToRead(directory->stringByAppendingPathComponent(oldTableOfContentsFile), oldFailure);
    }
    if (!tableOfContents) raiseUnableToRead(index, failure);
    return initWithTableOfContentsPropertyList(tableOfContents, directory);
}

Ref<MWModel> MWModel::modelWithContentsOfFile(BXString* path) {
    Ref<MWModel> model = make<MWModel>();
    model->initWithContentsOfFile(path);
    return model;
}

MWModel* MWModel::initWithTableOfContentsPropertyList(BXDictionary* tableOfContents, BXString* path) {
    // Opened here unless the table of contents was read from it; a directory that is not there
    // holds no entity files.
    if (path && (!_directory || _directory->path() != path->utf8())) {
        BXFileReadFailure failure;
        _directory = internal::MWModelDirectory::open(path->utf8(), failure);
        if (!_directory && failure.number != ENOENT)
            BXException::raise(BXInvalidArgumentException, "cannot open model directory \"%@\": %s", path, failure.reason);
    }
    _setPath(path);
    _connectionDictionary = MWCopy(tableOfContents->dictionaryForKey("connectionDictionary"));
    _adaptorName = MWCopy(tableOfContents->stringForKey("adaptorName"));
    BXDictionary* userInfo = tableOfContents->dictionaryForKey("userInfo");
    _userInfo = MWCopy(userInfo ? userInfo : tableOfContents->dictionaryForKey("userDictionary"));
    if (BXArray* procedures = tableOfContents->arrayForKey("storedProcedures")) {
        _storedProcedures = make<BXMutableArray>();
        for (const auto& name : *procedures) {
            auto procedureName = BXCast<BXString>(name.get());
            internal::MWCheckSafeFileName("stored procedure", procedureName);
            _storedProcedures->addObject(procedureName);
        }
    }
    if (BXArray* summaries = entityList(tableOfContents, "the table of contents'"))
        for (const auto& summary : *summaries)
            if (auto entry = BXCast<BXDictionary>(summary.get())) _addFakeEntityWithPropertyList(entry);
    _setInheritanceLinks(tableOfContents->dictionaryForKey("inheritance"));
    return this;
}

MWModel* MWModel::initWithPropertyList(BXDictionary* plist, BXObject*) {
    MWObserverSuppressionGuard suppressed;
    _connectionDictionary = MWCopy(plist->dictionaryForKey("connectionDictionary"));
    _adaptorName = MWCopy(plist->stringForKey("adaptorName"));
    BXDictionary* userInfo = plist->dictionaryForKey("userInfo");
    _userInfo = MWCopy(userInfo ? userInfo : plist->dictionaryForKey("userDictionary"));
    if (BXArray* entityPlists = entityList(plist, "the model file's"))
        for (const auto& element : *entityPlists) {
            auto entityPlist = BXCast<BXDictionary>(element.get());
            if (!entityPlist) continue;
            auto full = make<BXMutableDictionary>(*entityPlist);
            full->setObject(BXStr("Y"), "__fullPlist");
            _addFakeEntityWithPropertyList(full);
        }
    _setInheritanceLinks(plist->dictionaryForKey("inheritance"));
    return this;
}

// --- Encoding --------------------------------------------------------------------------------

void MWModel::encodeTableOfContentsIntoPropertyList(BXMutableDictionary* plist) {
    internal::MWModelLocked locked;
    internal::MWSetIfPresent(plist, "userInfo", _userInfo);
    internal::MWSetIfPresent(plist, "connectionDictionary", _connectionDictionary);
    internal::MWSetIfPresent(plist, "adaptorName", _adaptorName);
    if (_storedProcedures && !_storedProcedures->isEmpty()) plist->setObject(storedProcedureNames(), "storedProcedures");
    auto summaries = make<BXMutableArray>();
    Ref<BXArray> names = entityNames();
    for (const auto& name : *names) {
        BXObject* found = _entitiesByName->objectForKey(name.get());
        auto entity = BXCast<MWEntity>(found);
        if (!entity) {
            // An entry still unloaded is written back as it was read.
            summaries->addObject(found);
            continue;
        }
        auto summary = make<BXMutableDictionary>();
        summary->setObject(entity->name(), "name");
        summary->setObject(entity->className(), "className");
        if (MWEntity* parent = entity->parentEntity()) summary->setObject(parent->name(), "parent");
        summaries->addObject(summary);
    }
    plist->setObject(summaries, "entities");
    plist->setObject(BXStr(modelVersion), "MWModelVersion");
}

void MWModel::encodeIntoPropertyList(BXMutableDictionary* plist) {
    internal::MWModelLocked locked;
    internal::MWSetIfPresent(plist, "userInfo", _userInfo);
    internal::MWSetIfPresent(plist, "connectionDictionary", _connectionDictionary);
    internal::MWSetIfPresent(plist, "adaptorName", _adaptorName);
    auto entityPlists = make<BXMutableArray>();
    if (Ref<BXArray> all = entities())
        for (const auto& entity : *all) {
            auto entityPlist = make<BXMutableDictionary>();
            static_cast<MWEntity*>(entity.get())->encodeIntoPropertyList(entityPlist);
            entityPlists->addObject(entityPlist);
        }
    plist->setObject(entityPlists, "entities");
    plist->setObject(BXStr(modelVersion), "MWModelVersion");
}

// --- Path ------------------------------------------------------------------------------------

void MWModel::_setPath(BXString* path) {
    if (BXEqualObjects(path, _path.get())) return;
    Ref<BXString> newPath(path);
    if (newPath) {
        Ref<BXString> extension = newPath->pathExtension();
        if (!extension->isEqualToString("mwmodel") && !extension->isEqualToString("mwmodeld"))
            newPath = newPath->stringByAppendingPathExtension("mwmodeld");
    }
    // Whatever still waits in files at the old path is read before the path changes.
    if (_path) loadAllModelObjects();
    // The directory held open belongs to the path read; a model given its first path (a
    // directory read without the extension, say) keeps it.
    if (_path) _directory = nullptr;
    willChange(this);
    // Renamed first: a name its group holds already is refused with the path unchanged.
    if (newPath) setName(withoutExtension(newPath));
    _path = MWCopy(newPath.get());
}

// --- Writing ---------------------------------------------------------------------------------

void MWModel::writeToFile(BXString* path) {
    _setPath(path);
    write();
}

bool MWModel::fileManager(BXFileManager*, BXDictionary* errorInfo) {
    BXException::raise(BXInvalidArgumentException, "%@ %@\n", errorInfo ? errorInfo->objectForKey("Error") : nullptr,
                       errorInfo ? errorInfo->objectForKey("Path") : nullptr);
}

void MWModel::write() {
    internal::MWModelLocked locked;
    if (!_path) BXException::raise(BXInvalidArgumentException, "model \"%@\" has no path to write to", _name);
    Ref<BXString> path = _path;
    if (Ref<BXString> expanded = path->stringByExpandingTildeInPath(); expanded && !expanded->isEmpty()) path = expanded;
    if (Ref<BXString> resolved = path->stringByResolvingSymlinksInPath(); resolved && !resolved->isEmpty()) path = resolved;
    if (path->pathExtension()->isEqualToString("mwmodel")) writeSingleFile(path->utf8());
    else writeDirectory(path->utf8());
}

void MWModel::writeSingleFile(const std::string& path) {
    auto plist = make<BXMutableDictionary>();
    encodeIntoPropertyList(plist);
    writePlist(plist, path);
}

void MWModel::checkNamesBeforeWriting() {
    Ref<BXArray> entities = entityNames();
    for (const auto& name : *entities) internal::MWCheckSafeFileName("entity", static_cast<BXString*>(name.get()));
    Ref<BXArray> procedures = storedProcedureNames();
    for (const auto& name : *procedures)
        internal::MWCheckSafeFileName("stored procedure", static_cast<BXString*>(name.get()));
}

void MWModel::writeDirectoryContents(const std::string& directory) {
    auto tableOfContents = make<BXMutableDictionary>();
    encodeTableOfContentsIntoPropertyList(tableOfContents);
    writePlist(tableOfContents, directory + "/" + std::string(tableOfContentsFile));
    if (Ref<BXArray> all = entities())
        for (const auto& element : *all) {
            auto entity = static_cast<MWEntity*>(element.get());
            auto plist = make<BXMutableDictionary>();
            entity->encodeIntoPropertyList(plist);
            writePlist(plist, directory + "/" + entity->name()->utf8() + ".plist");
        }
    Ref<BXArray> procedures = storedProcedureNames();
    for (const auto& name : *procedures) {
        auto plist = make<BXMutableDictionary>();
        storedProcedureNamed(static_cast<BXString*>(name.get()))->encodeIntoPropertyList(plist);
        writePlist(plist, directory + "/" + static_cast<BXString*>(name.get())->utf8() + ".storedProcedure");
    }
}

void MWModel::writeDirectory(const std::string& path) {
    loadAllModelObjects();
    checkNamesBeforeWriting();
    BXFileManager* files = BXFileManager::defaultManager();

    // A private sibling directory on the same file system, so that it can take the path's place
    // in one step.
    std::string work;
    for (unsigned attempt = 0;; ++attempt) {
        work = path + ".writing." + std::to_string(getpid()) + "." + std::to_string(attempt);
        if (exists(work)) continue;
        if (files->createDirectoryAtPath(BXStr(work), nullptr)) break;
        BXException::raise(BXInvalidArgumentException, "%s: Cannot create directory %@: %s\n", "write", BXStr(path),
                           std::strerror(files->lastErrorNumber()));
    }

    const std::string backup = path + "~";
    bool inPlace = false;  // the new model is at the path
    try {
        writeDirectoryContents(work);
        // Each file was flushed by its atomic write; the directory's names are flushed here.
        if (!files->synchronizeFileAtPath(BXStr(work))) fileManager(files, files->lastError());
        std::string previous;  // where the previous model went
        if (exists(path)) {
            previous = swapIntoPlace(files, work, path);
        } else {
            files->movePath(BXStr(work), BXStr(path), this);
        }
        inPlace = true;
        // The older backup goes only now that the new model is in place.
        if (!previous.empty()) {
            if (exists(backup)) files->removeFileAtPath(BXStr(backup), this);
            files->movePath(BXStr(previous), BXStr(backup), this);
        }
        Ref<BXString> parent = BXStr(path)->stringByDeletingLastPathComponent();
        if (!files->synchronizeFileAtPath(parent->isEmpty() ? BXStr(".") : parent)) fileManager(files, files->lastError());
    } catch (const BXException&) {
        // Keep what was written for inspection, unless it is the model now; a failure while
        // cleaning up must not hide the original error.
        const std::string failed = path + "#";
        if (!inPlace && exists(work)) {
            try {
                if (exists(failed)) files->removeFileAtPath(BXStr(failed), this);
                files->movePath(BXStr(work), BXStr(failed), this);
            } catch (const BXException&) {
            }
        }
        throw;
    }
}

std::string MWModel::swapIntoPlace(BXFileManager* files, const std::string& work, const std::string& path) {
    try {
        files->exchangePath(BXStr(work), BXStr(path), this);
        return work;
    } catch (const BXException&) {
        if (files->lastErrorNumber() != EINVAL) throw;
    }
    // A file system that cannot swap: two renames, with a moment without a model at the path.
    std::string aside = work + ".previous";
    files->movePath(BXStr(path), BXStr(aside), this);
    if (!files->movePath(BXStr(work), BXStr(path), nullptr)) {
        Ref<BXDictionary> error = files->lastError();
        files->movePath(BXStr(aside), BXStr(path), nullptr);
        fileManager(files, error);
    }
    return aside;
}
