// MWModelFile.h - reading the files of a model: a table of contents, an entity or a procedure.
//
// A model file that is not there is a normal case (an entity listed in the table of contents
// may have no file); one that is there but cannot be read is not: taking it as missing would
// build the entity from its summary alone, and the next write would replace the real file
// with that stub. So only a truly absent file answers none with ENOENT; every other failure
// (no permission, a directory, a loop of links, a FIFO or device, a value that is not a
// dictionary) answers none with the reason, which callers raise.
//
// A model reads the file of an entity when the entity is first used, long after it read its
// table of contents; meanwhile another process may rewrite the model, which puts a new
// directory at the path and moves the old one to "<path>~" (removed by the write after).
// `MWModelDirectory` holds the directory open from the moment the table of contents is read
// and reads every later file relative to it, so a model reads the version it opened wherever
// that directory moves. When a file is missing and the directory is no longer the one at the
// path (or is gone), the read fails instead of taking the file as absent: the model would mix
// versions, or find files of its version removed.
#ifndef MODEL_INTERNAL_MWMODELFILE_H
#define MODEL_INTERNAL_MWMODELFILE_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWModelFile.h is internal to MWAccess"
#endif

#include "plinth/BXDictionary.h"
#include "plinth/BXPropertyList.h"

#include <memory>
#include <string>
#include <string_view>

namespace internal {

// The dictionary in the file at `path`, or none with `failure` saying why (ENOENT: nothing is
// there). A syntax error raises BXParseErrorException naming the file and line.
Ref<BXDictionary> MWReadModelFile(std::string_view path, BXFileReadFailure& failure);

// A model directory held open by a descriptor.
class MWModelDirectory {
public:
    // The directory at `path`, or none with `failure` saying why.
    static std::unique_ptr<MWModelDirectory> open(std::string path, BXFileReadFailure& failure);
    ~MWModelDirectory();
    MWModelDirectory(const MWModelDirectory&) = delete;
    MWModelDirectory& operator=(const MWModelDirectory&) = delete;

    // The path the directory was opened at; files are named after it in messages.
    const std::string& path() const { return _path; }
    std::string pathOf(std::string_view name) const { return _path + "/" + std::string(name); }
    // As MWReadModelFile, for the file `name` in the directory as it was opened. A missing file
    // answers ENOENT only while the directory is still the one at its path; otherwise ESTALE.
    Ref<BXDictionary> read(std::string_view name, BXFileReadFailure& failure) const;

private:
    MWModelDirectory(std::string path, int descriptor) : _path(std::move(path)), _descriptor(descriptor) {}
    bool isStillAtItsPath() const;

    std::string _path;
    int _descriptor;
};

}  // namespace internal

#endif
