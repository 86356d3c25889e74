// BXArchiveFormat.h - the byte layout shared by the archiver and the unarchiver.
//
// An archive is the magic "BXAR", a format version byte, and one item: the root object. Each
// item starts with a tag byte. Counts, lengths and indexes are unsigned LEB128 varints; signed
// integers are zigzag-encoded first; doubles are their eight IEEE bytes, little-endian.
//
//   Nil                          none
//   Reference  index             an object written earlier (objects are numbered in the order
//                                their items begin, from 0)
//   String, MutableString        length, UTF-8 bytes
//   Number     type kind value   type code character; kind 0 signed (zigzag), 1 unsigned, 2 real
//   Data, MutableData            length, bytes
//   Array, MutableArray          count, items
//   Dictionary, MutableDictionary  count, key and value items
//   Set, MutableSet              count, items
//   Object     class fields End  class: 0 followed by name length, name and version for a class
//                                not yet named in the archive, else 1 + its index among the
//                                classes named so far; then the values its encodeWithCoder wrote
//   Bool byte, Int zigzag, Double 8 bytes, Bytes length bytes: values inside an Object
#ifndef PLINTH_INTERNAL_BXARCHIVEFORMAT_H
#define PLINTH_INTERNAL_BXARCHIVEFORMAT_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXArchiveFormat.h is internal to Plinth"
#endif

#include <cstdint>
#include <string_view>

namespace internal::archive {

inline constexpr std::string_view Magic = "BXAR";
inline constexpr unsigned char FormatVersion = 1;
// Deepest nesting of items an archive may hold, written or read.
inline constexpr unsigned MaximumDepth = 512;

enum Tag : unsigned char {
    Nil = 0x00,
    Reference = 0x01,
    String = 0x02,
    MutableString = 0x03,
    Number = 0x04,
    Data = 0x05,
    MutableData = 0x06,
    Array = 0x07,
    MutableArray = 0x08,
    Dictionary = 0x09,
    MutableDictionary = 0x0A,
    Set = 0x0B,
    MutableSet = 0x0C,
    Object = 0x0D,
    End = 0x0E,
    Bool = 0x10,
    Int = 0x11,
    Double = 0x12,
    Bytes = 0x13,
};

enum NumberKind : unsigned char { Signed = 0, Unsigned = 1, Real = 2 };

// The type codes a number may carry.
inline bool isNumberTypeCode(char c) { return c != '\0' && std::string_view("cCsSiIlLqQfdB").find(c) != std::string_view::npos; }

inline uint64_t zigzag(long long v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
inline long long unzigzag(uint64_t v) { return static_cast<long long>(v >> 1) ^ -static_cast<long long>(v & 1); }

}  // namespace internal::archive

#endif
