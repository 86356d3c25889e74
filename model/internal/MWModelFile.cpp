// MWModelFile.cpp - reading one file of a model, telling a missing file from an unreadable one.
#include "model/internal/MWModelFile.h"

#include <fcntl.h>

#include <cerrno>

namespace internal {

Ref<BXDictionary> MWReadModelFile(std::string_view path, BXFileReadFailure& failure) {
    Ref<BXObject> plist = BXPropertyListWithContentsOfFileAt(AT_FDCWD, path, path, &failure);
    if (!plist) return nullptr;
    auto dictionary = BXCast<BXDictionary>(plist);
    if (!dictionary) failure = {EINVAL, "not a dictionary"};
    return Ref<BXDictionary>(dictionary);
}

}  // namespace internal
