// BXData.cpp - byte buffers and their mutable form.
#include "plinth/BXData.h"

#include "plinth/BXPropertyListWriter.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXFileWriting.h"

// Gives byte buffers their file access, equality, hash and copies; the bytes sit in one vector
// that the mutable class inherits.
BX_DEFINE_CLASS(BXData, BXObject)
BX_DEFINE_CLASS(BXMutableData, BXData)

Ref<BXData> BXData::dataWithContentsOfFile(std::string_view path) {
    auto content = internal::BXReadFile(path);
    if (!content) return nullptr;
    return make<BXData>(content->data(), content->size());
}

bool BXData::writeToFile(std::string_view path, bool atomically) const {
    return internal::BXWriteFile(path, view(), atomically);
}

bool BXData::isEqual(const BXObject* other) const {
    if (this == other) return true;
    auto d = BXCast<const BXData>(other);
    return d && d->_bytes == _bytes;
}

// Only the first 80 bytes are hashed, which bounds the cost for long buffers; equal buffers still
// hash alike, and those that differ later collide and are left to isEqual.
size_t BXData::hash() const { return BXStringHash(view().substr(0, 80)); }

Ref<BXString> BXData::description() const { return BXStr(BXPropertyListText(this)); }

// Immutable bytes can be shared, so no copy is made.
Ref<BXObject> BXData::copy() const { return Ref<BXObject>(const_cast<BXData*>(this)); }
Ref<BXObject> BXData::mutableCopy() const { return make<BXMutableData>(_bytes); }
Ref<BXObject> BXMutableData::copy() const { return make<BXData>(_bytes); }
