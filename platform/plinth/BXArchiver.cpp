// BXArchiver.cpp - the coding-class registry, the coder base and the archiver.
//
// The archiver walks the graph depth first and writes the layout of internal/BXArchiveFormat.h.
// Every object gets its number when its item begins, so a later meeting writes a reference; an
// object met again while its own contents are being written closes a cycle, which is refused.
#include "plinth/BXArchiver.h"

#include "plinth/BXArray.h"
#include "plinth/BXData.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXSet.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXArchiveFormat.h"

#include <bit>
#include <cstring>
#include <mutex>

namespace archive = internal::archive;

namespace {

// Guarded by `lock` on every read and write. A class missing from `versions` is one that was never
// registered, which is different from one registered with version 0.
struct CodingRegistry {
    std::mutex lock;
    std::unordered_map<const BXClass*, unsigned> versions;
};
// The registry is built on first use, so registration from another file's static initialisers
// finds it ready. Being never destroyed, it can also still be consulted while static objects are
// torn down at exit.
CodingRegistry& codingRegistry() {
    static CodingRegistry* registry = new CodingRegistry;  // lives until the process ends
    return *registry;
}

// Widening to long long keeps -1 apart from every possible unsigned version, so callers can test
// for a negative answer.
long long registeredVersion(const BXClass* cls) {
    CodingRegistry& registry = codingRegistry();
    std::lock_guard guard(registry.lock);
    auto found = registry.versions.find(cls);
    return found == registry.versions.end() ? -1 : static_cast<long long>(found->second);
}

}  // namespace

// Registering a class again replaces its version; objects archived afterwards carry the new one.
void BXRegisterCodingClass(BXClass* cls, unsigned version) {
    CodingRegistry& registry = codingRegistry();
    std::lock_guard guard(registry.lock);
    registry.versions[cls] = version;
}

// The test is `>= 0` because version 0 is a valid registration and the template form's default.
bool BXClassSupportsCoding(const BXClass* cls) { return cls && registeredVersion(cls) >= 0; }

// ---------------------------------------------------------------------------------------------
// BXCoder: each direction overrides its own half; the other half raises.

BX_DEFINE_CLASS(BXCoder, BXObject)

void BXCoder::raiseWrongDirection(const char* operation) const {
    BXException::raise(BXInvalidArgumentException, "operation \"%s\" is not available while %s", operation,
                       isEncoding() ? "encoding" : "decoding");
}

void BXCoder::raiseUnexpectedClass(const BXClass* expected, const BXObject* found) {
    BXException::raise(BXInvalidArgumentException, "expected an object of class \"%s\", found one of class \"%s\"",
                       expected->name(), found->className());
}

void BXCoder::encodeObject(const BXObject*) { raiseWrongDirection("encodeObject:"); }
void BXCoder::encodeBool(bool) { raiseWrongDirection("encodeBool:"); }
void BXCoder::encodeInt(long long) { raiseWrongDirection("encodeInt:"); }
void BXCoder::encodeDouble(double) { raiseWrongDirection("encodeDouble:"); }
void BXCoder::encodeBytes(const void*, size_t) { raiseWrongDirection("encodeBytes:length:"); }
// The decoding halves need no return value because `raiseWrongDirection` is declared noreturn.
Ref<BXObject> BXCoder::decodeObject() { raiseWrongDirection("decodeObject"); }
bool BXCoder::decodeBool() { raiseWrongDirection("decodeBool"); }
long long BXCoder::decodeInt() { raiseWrongDirection("decodeInt"); }
double BXCoder::decodeDouble() { raiseWrongDirection("decodeDouble"); }
std::string BXCoder::decodeBytes() { raiseWrongDirection("decodeBytes"); }

// ---------------------------------------------------------------------------------------------
// BXArchiver

BX_DEFINE_CLASS(BXArchiver, BXCoder)

BXArchiver::BXArchiver() {
    // The header goes in before any item can be written. The format version takes a single byte,
    // so it has to stay within 0 to 255.
    _bytes.append(archive::Magic);
    _bytes.push_back(static_cast<char>(archive::FormatVersion));
}

BXArchiver::~BXArchiver() = default;

// Each archive gets its own archiver, so object and class numbers start from zero. The root goes
// straight to `encodeItem`, because `encodeObject` would refuse it while no object frame is open.
// A null root gives the header followed by one Nil tag.
Ref<BXData> BXArchiver::archivedDataWithRootObject(const BXObject* root) {
    Ref<BXArchiver> archiver(new BXArchiver());
    archiver->encodeItem(root);
    return make<BXData>(archiver->_bytes.data(), archiver->_bytes.size());
}

// Writes seven bits at a time, lowest first, with the high bit set on each byte that has another
// after it. For 300 the first byte is 0xAC (the low bits 0x2C plus 0x80) and the remaining 2 ends
// the loop as 0x02. Zero still takes one byte.
void BXArchiver::appendVarint(uint64_t value) {
    while (value >= 0x80) {
        _bytes.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    _bytes.push_back(static_cast<char>(value));
}

// The length comes first and no terminator follows, so text may hold zero bytes.
void BXArchiver::appendText(std::string_view text) {
    appendVarint(text.size());
    _bytes.append(text);
}

// Bare values have meaning only as fields of a coded object, between its class and its End tag.
// Collection contents don't pass through here, since `encodeCollection` calls `encodeItem`
// directly.
void BXArchiver::requireObjectFrame(const char* operation) const {
    if (_objectFrames == 0)
        BXException::raise(BXInvalidArgumentException, "operation \"%s\" writes values only inside encodeWithCoder",
                           operation);
}

void BXArchiver::encodeObject(const BXObject* object) {
    requireObjectFrame("encodeObject:");
    encodeItem(object);
}

void BXArchiver::encodeBool(bool value) {
    requireObjectFrame("encodeBool:");
    _bytes.push_back(static_cast<char>(archive::Bool));
    _bytes.push_back(value ? 1 : 0);
}

void BXArchiver::encodeInt(long long value) {
    requireObjectFrame("encodeInt:");
    _bytes.push_back(static_cast<char>(archive::Int));
    appendVarint(archive::zigzag(value));
}

void BXArchiver::encodeDouble(double value) {
    requireObjectFrame("encodeDouble:");
    _bytes.push_back(static_cast<char>(archive::Double));
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Shifting fixes the order at lowest byte first whatever the machine's own order. For 1.0,
    // whose bits are 0x3FF0000000000000, this writes six zero bytes, then 0xF0 and 0x3F.
    for (int i = 0; i < 8; ++i) _bytes.push_back(static_cast<char>(bits >> (8 * i)));
}

void BXArchiver::encodeBytes(const void* bytes, size_t length) {
    requireObjectFrame("encodeBytes:length:");
    _bytes.push_back(static_cast<char>(archive::Bytes));
    appendText(std::string_view(static_cast<const char*>(bytes), length));
}

// Asks the registry, not the classes written so far, so a class has its answer before any instance
// of it is encoded.
long long BXArchiver::versionForClassName(std::string_view className) const {
    return registeredVersion(BXClassFromString(className));
}

// The caller picks the tag, since mutable and immutable forms share one layout of count and items.
// Anything that is neither array nor set is taken to be a dictionary without a check, so a new
// collection kind needs its own branch here.
void BXArchiver::encodeCollection(const BXObject* collection, unsigned char tag) {
    _bytes.push_back(static_cast<char>(tag));
    if (auto array = BXCast<const BXArray>(collection)) {
        appendVarint(array->count());
        for (const auto& item : *array) encodeItem(item.get());
    } else if (auto set = BXCast<const BXSet>(collection)) {
        appendVarint(set->count());
        for (const auto& item : *set) encodeItem(item.get());
    } else {
        auto dictionary = BXCast<const BXDictionary>(collection);
        // The count is of pairs: a dictionary of two entries writes 2 and then four items, each
        // key directly before its value.
        appendVarint(dictionary->count());
        for (const auto& entry : *dictionary) {
            encodeItem(entry.key.get());
            encodeItem(entry.value.get());
        }
    }
}

void BXArchiver::encodeCodedObject(const BXObject* object, const BXCoding* coding) {
    const BXClass* cls = object->classObject();
    long long version = registeredVersion(cls);
    if (version < 0)
        BXException::raise(BXInvalidArgumentException, "class \"%s\" is not registered for archiving", cls->name());
    _bytes.push_back(static_cast<char>(archive::Object));
    // Zero announces a class whose name and version follow; other values are the class's index
    // plus one. The first class met writes 0 with its name and gets index 0, so its next instance
    // writes just 1.
    if (auto named = _classIndexes.find(cls); named != _classIndexes.end()) {
        appendVarint(named->second + 1);
    } else {
        appendVarint(0);
        appendText(cls->name());
        appendVarint(static_cast<uint64_t>(version));
        // Recorded before the fields are encoded, so nested instances of the same class already
        // use the short form.
        _classIndexes.emplace(cls, _classIndexes.size());
    }
    // A counter rather than a flag, because a nested coded object finishing must leave the outer
    // one able to write its remaining fields.
    ++_objectFrames;
    coding->encodeWithCoder(this);
    --_objectFrames;
    // No field count is written, so this tag is what marks where the object's fields stop.
    _bytes.push_back(static_cast<char>(archive::End));
}

void BXArchiver::encodeItem(const BXObject* object) {
    if (!object) {
        _bytes.push_back(static_cast<char>(archive::Nil));
        return;
    }
    if (auto known = _indexes.find(object); known != _indexes.end()) {
        if (_open.contains(object))
            BXException::raise(BXInvalidArgumentException, "cannot archive a cycle through an object of class \"%s\"",
                               object->className());
        _bytes.push_back(static_cast<char>(archive::Reference));
        appendVarint(known->second);
        return;
    }
    if (_depth >= archive::MaximumDepth)
        BXException::raise(BXInvalidArgumentException, "objects nested more than %u deep",
                           archive::MaximumDepth);
    ++_depth;
    BXScopeExit leave([this] { --_depth; });
    _indexes.emplace(object, _nextIndex++);
    _indexed.emplace_back(const_cast<BXObject*>(object));

    if (auto coding = dynamic_cast<const BXCoding*>(object)) {
        _open.insert(object);
        encodeCodedObject(object, coding);
        _open.erase(object);
        return;
    }
    if (object->isKindOfClass(BXString::staticClass())) {
        bool isMutable = object->isKindOfClass(BXMutableString::staticClass());
        _bytes.push_back(static_cast<char>(isMutable ? archive::MutableString : archive::String));
        appendText(static_cast<const BXString*>(object)->view());
        return;
    }
    if (object->isMemberOfClass(BXNumber::staticClass())) {
        auto number = static_cast<const BXNumber*>(object);
        _bytes.push_back(static_cast<char>(archive::Number));
        _bytes.push_back(number->objCType());
        if (number->isFloatingPoint()) {
            _bytes.push_back(static_cast<char>(archive::Real));
            uint64_t bits = std::bit_cast<uint64_t>(number->doubleValue());
            for (int i = 0; i < 8; ++i) _bytes.push_back(static_cast<char>(bits >> (8 * i)));
        } else if (number->isUnsigned()) {
            _bytes.push_back(static_cast<char>(archive::Unsigned));
            appendVarint(number->unsignedLongLongValue());
        } else {
            _bytes.push_back(static_cast<char>(archive::Signed));
            appendVarint(archive::zigzag(number->longLongValue()));
        }
        return;
    }
    if (object->isKindOfClass(BXData::staticClass())) {
        bool isMutable = object->isKindOfClass(BXMutableData::staticClass());
        _bytes.push_back(static_cast<char>(isMutable ? archive::MutableData : archive::Data));
        appendText(static_cast<const BXData*>(object)->view());
        return;
    }
    unsigned char collection = 0;
    if (object->isKindOfClass(BXArray::staticClass()))
        collection = object->isKindOfClass(BXMutableArray::staticClass()) ? archive::MutableArray : archive::Array;
    else if (object->isKindOfClass(BXDictionary::staticClass()))
        collection = object->isKindOfClass(BXMutableDictionary::staticClass()) ? archive::MutableDictionary : archive::Dictionary;
    else if (object->isKindOfClass(BXSet::staticClass()))
        collection = object->isKindOfClass(BXMutableSet::staticClass()) ? archive::MutableSet : archive::Set;
    if (collection) {
        _open.insert(object);
        encodeCollection(object, collection);
        _open.erase(object);
        return;
    }
    BXException::raise(BXInvalidArgumentException, "objects of class \"%s\" cannot be archived",
                       object->className());
}
