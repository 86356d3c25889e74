// BXFileManager.h - asking about, listing, creating, moving, copying and removing files.
//
// `defaultManager` answers the one shared file manager. Its operations work on paths (strings)
// and answer NO or none when they fail; they raise nothing for a failure of the file system. The
// detail of the last failure on the calling thread stays available from `lastError` (a
// dictionary, keys below) and `lastErrorNumber` (the errno value), until the next operation
// that can fail.
//
// Operations that walk a tree (remove, copy, move) take an optional handler. When one is given
// it is asked by name, so any object can be a handler (a C++ subclass of BXFileManagerHandler,
// or an object of the Java bindings):
//
//   fileManager:willProcessPath:          (manager, path) before each file or directory
//   fileManager:shouldProceedAfterError:  (manager, error dictionary) -> boolean, on a failure
//
// Answering YES to the second skips what failed and carries on with the rest of the tree;
// answering NO, or having no handler, stops at the first failure. Either way the operation
// answers NO when anything failed, since what failed is still there (or still missing).
//
// Error dictionaries hold "Operation" (the operation's name), "Path" (the path that failed),
// "ToPath" (the destination, for moves and copies), "Error" (the system's message) and
// "ErrorNumber" (the errno value, a number).
//
// Trees are never left through symbolic links: removing and copying treat a link as a file of
// its own (removed, or copied as a link), whatever it points at.
#ifndef PLINTH_BXFILEMANAGER_H
#define PLINTH_BXFILEMANAGER_H

#include "plinth/BXConstant.h"
#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <string_view>

class BXArray;
class BXDictionary;
class BXString;

// Keys of the dictionaries of fileAttributesAtPath:traverseLink: (and, for the permissions,
// of createDirectoryAtPath:attributes:).
PLINTH_EXPORT inline constinit const BXConstant BXFileSize{"BXFileSize"};                          // bytes
PLINTH_EXPORT inline constinit const BXConstant BXFileModificationDate{"BXFileModificationDate"};  // a BXDate
PLINTH_EXPORT inline constinit const BXConstant BXFileType{"BXFileType"};                          // one of the types below
PLINTH_EXPORT inline constinit const BXConstant BXFilePosixPermissions{"BXFilePosixPermissions"};  // mode bits 07777
PLINTH_EXPORT inline constinit const BXConstant BXFileReferenceCount{"BXFileReferenceCount"};      // hard links
PLINTH_EXPORT inline constinit const BXConstant BXFileOwnerAccountID{"BXFileOwnerAccountID"};
PLINTH_EXPORT inline constinit const BXConstant BXFileOwnerAccountName{"BXFileOwnerAccountName"};  // when the user is known
PLINTH_EXPORT inline constinit const BXConstant BXFileGroupOwnerAccountID{"BXFileGroupOwnerAccountID"};
PLINTH_EXPORT inline constinit const BXConstant BXFileGroupOwnerAccountName{"BXFileGroupOwnerAccountName"};
PLINTH_EXPORT inline constinit const BXConstant BXFileSystemNumber{"BXFileSystemNumber"};          // the device
PLINTH_EXPORT inline constinit const BXConstant BXFileSystemFileNumber{"BXFileSystemFileNumber"};  // the inode

PLINTH_EXPORT inline constinit const BXConstant BXFileTypeRegular{"BXFileTypeRegular"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeDirectory{"BXFileTypeDirectory"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeSymbolicLink{"BXFileTypeSymbolicLink"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeSocket{"BXFileTypeSocket"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeCharacterSpecial{"BXFileTypeCharacterSpecial"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeBlockSpecial{"BXFileTypeBlockSpecial"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeFIFO{"BXFileTypeFIFO"};
PLINTH_EXPORT inline constinit const BXConstant BXFileTypeUnknown{"BXFileTypeUnknown"};

class PLINTH_EXPORT BXFileManager : public BXObject {
    BX_CLASS(BXFileManager, BXObject)

    static BXFileManager* defaultManager();

    // Whether something is at `path`, following symbolic links (a dangling link is nothing).
    bool fileExistsAtPath(const BXString* path) const;
    bool fileExistsAtPath(const BXString* path, bool* isDirectory) const;
    bool isReadableFileAtPath(const BXString* path) const;
    bool isWritableFileAtPath(const BXString* path) const;

    // The names in a directory, without "." and "..", in code-point order so that callers walk
    // them in the same order everywhere; none when `path` is not a readable directory.
    Ref<BXArray> directoryContentsAtPath(const BXString* path);

    // Makes one directory (its parent must exist). BXFilePosixPermissions in `attributes` gives
    // its exact mode; without it the mode is 0777 less the process's umask.
    bool createDirectoryAtPath(const BXString* path, const BXDictionary* attributes);

    // Removes a file, a symbolic link, or a directory with everything in it.
    bool removeFileAtPath(const BXString* path, BXObject* handler);
    // Renames `source` to `destination`, which must not exist. Across file systems the tree is
    // copied and the source then removed.
    bool movePath(const BXString* source, const BXString* destination, BXObject* handler);
    // Swaps what is at two paths (files, links or directories) in one step, so that no one sees
    // either path empty (renameat2 with RENAME_EXCHANGE). Both must exist, on one file system
    // that can swap; one that cannot fails with EINVAL.
    bool exchangePath(const BXString* path, const BXString* otherPath, BXObject* handler);
    // Flushes a file, or a directory and so the names renamed into it, to disk (fsync).
    bool synchronizeFileAtPath(const BXString* path);
    // Copies a file, a link (as a link) or a directory tree to `destination`, which must not
    // exist and must not lie inside `source`. Modes and modification dates are kept.
    bool copyPath(const BXString* source, const BXString* destination, BXObject* handler);

    // The attributes of what is at `path` (of the link's target when `traverseLink`); none when
    // there is nothing there.
    Ref<BXDictionary> fileAttributesAtPath(const BXString* path, bool traverseLink);

    Ref<BXString> currentDirectoryPath() const;

    // The last failure of an operation on this thread, or none when the last operation succeeded.
    Ref<BXDictionary> lastError() const;
    int lastErrorNumber() const;
};

// A base for C++ handlers: it answers both handler operations by name by calling these virtual
// functions. The defaults process every path and stop at the first error.
class PLINTH_EXPORT BXFileManagerHandler : public BXObject {
    BX_CLASS(BXFileManagerHandler, BXObject)

    // fileManager:willProcessPath:
    virtual void fileManager(BXFileManager* manager, BXString* path);
    // fileManager:shouldProceedAfterError:
    virtual bool fileManager(BXFileManager* manager, BXDictionary* errorInfo);

    // Registers the two operations for calls by name (Plinth's registration function calls it).
    static void registerOperations();
};

#endif
