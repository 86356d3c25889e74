// MWModelFile.h - reading one file of a model: a table of contents, an entity or a procedure.
//
// A model file that is not there is a normal case (an entity listed in the table of contents
// may have no file); one that is there but cannot be read is not: taking it as missing would
// build the entity from its summary alone, and the next write would replace the real file
// with that stub. So only a truly absent file answers none with ENOENT; every other failure
// (no permission, a directory, a loop of links, a FIFO or device, a value that is not a
// dictionary) answers none with the reason, which callers raise.
#ifndef MODEL_INTERNAL_MWMODELFILE_H
#define MODEL_INTERNAL_MWMODELFILE_H

#include "plinth/BXDictionary.h"
#include "plinth/BXPropertyList.h"

#include <string_view>

namespace internal {

// The dictionary in the file at `path`, or none with `failure` saying why (ENOENT: nothing is
// there). A syntax error raises BXParseErrorException naming the file and line.
Ref<BXDictionary> MWReadModelFile(std::string_view path, BXFileReadFailure& failure);

}  // namespace internal

#endif
