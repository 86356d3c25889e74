// BXData.h - byte buffers and their mutable form.
#ifndef PLINTH_BXDATA_H
#define PLINTH_BXDATA_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class PLINTH_EXPORT BXData : public BXObject {
    BX_CLASS(BXData, BXObject)

    BXData() = default;
    BXData(const void* bytes, size_t length)
        : _bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length) {}
    explicit BXData(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}

    static Ref<BXData> data() { return make<BXData>(); }
    static Ref<BXData> dataWithBytes(const void* bytes, size_t length) { return make<BXData>(bytes, length); }
    // Reads a whole file; none when it cannot be read.
    static Ref<BXData> dataWithContentsOfFile(std::string_view path);

    size_t length() const noexcept { return _bytes.size(); }
    const uint8_t* bytes() const noexcept { return _bytes.data(); }
    std::span<const uint8_t> span() const noexcept { return _bytes; }
    std::string_view view() const noexcept { return {reinterpret_cast<const char*>(_bytes.data()), _bytes.size()}; }
    bool isEqualToData(const BXData* other) const { return other && _bytes == other->_bytes; }

    // Writes the bytes to `path`. Atomically: into a temporary file beside it, flushed to disk,
    // then renamed over `path`, so a reader sees the old file or the new one, never a part.
    bool writeToFile(std::string_view path, bool atomically) const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    Ref<BXString> description() const override;
    [[nodiscard]] Ref<BXObject> copy() const override;
    [[nodiscard]] Ref<BXObject> mutableCopy() const override;

protected:
    std::vector<uint8_t> _bytes;
};

class PLINTH_EXPORT BXMutableData : public BXData {
    BX_CLASS(BXMutableData, BXData)

    using BXData::BXData;
    static Ref<BXMutableData> data() { return make<BXMutableData>(); }
    uint8_t* mutableBytes() noexcept { return _bytes.data(); }
    void appendBytes(const void* bytes, size_t length) {
        _bytes.insert(_bytes.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    }
    void appendData(const BXData* other) { if (other) appendBytes(other->bytes(), other->length()); }
    void setLength(size_t length) { _bytes.resize(length); }
    [[nodiscard]] Ref<BXObject> copy() const override;
};

#endif
