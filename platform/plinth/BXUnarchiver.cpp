// BXUnarchiver.cpp - rebuilds an object graph from an archive, trusting nothing in it.
//
// Every read is bounds-checked; counts are checked against the bytes left before anything is
// reserved for them; nesting is limited; classes are looked up by name and made only when they
// are registered for coding. Each object's slot is reserved when its item begins and filled when
// the object is complete; a reference to an object still open would close a cycle and is
// refused, so the graph made never owns a cycle, also when decoding stops half-way.
// Faults raise BXInvalidArgumentException with the byte offset where they were found.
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
#include "plinth/internal/BXUTF8.h"

#include <bit>

namespace archive = internal::archive;

namespace {

// Gives the words the error messages use for a tag byte. Mutable and immutable variants share one
// phrase, so a message doesn't tell them apart, and a byte that matches no case still gets a
// phrase instead of failing here.
const char* tagName(unsigned char tag) {
    switch (tag) {
    case archive::Nil: return "none";
    case archive::Reference: return "a reference";
    case archive::String: case archive::MutableString: return "a string";
    case archive::Number: return "a number";
    case archive::Data: case archive::MutableData: return "data";
    case archive::Array: case archive::MutableArray: return "an array";
    case archive::Dictionary: case archive::MutableDictionary: return "a dictionary";
    case archive::Set: case archive::MutableSet: return "a set";
    case archive::Object: return "an object";
    case archive::End: return "the end of an object";
    case archive::Bool: return "a boolean";
    case archive::Int: return "an integer";
    case archive::Double: return "a double";
    case archive::Bytes: return "bytes";
    default: return "an unknown tag";
    }
}

}  // namespace

// One entry per decoded object, addressed by index from later references. The flag is separate
// from the object because initWithCoder may answer null, so a null object alone can't show that
// decoding is still under way.
struct BXUnarchiver::Slot {
    Ref<BXObject> object;
    bool done = false;
};

BX_DEFINE_CLASS(BXUnarchiver, BXCoder)

BXUnarchiver::BXUnarchiver(std::string_view bytes) : _bytes(bytes) {}
// Defaulted here because Slot is a complete type only in this file, and destroying the slots needs
// that.
BXUnarchiver::~BXUnarchiver() = default;

// Null data answers null, and so does an archive whose root is the none tag, so callers can't tell
// the two apart from the result. The root item must use up the bytes exactly; anything left over
// is an error.
Ref<BXObject> BXUnarchiver::unarchiveObjectWithData(const BXData* data) {
    if (!data) return nullptr;
    Ref<BXUnarchiver> unarchiver(new BXUnarchiver(data->view()));
    if (!data->view().starts_with(archive::Magic)) unarchiver->fail("not an archive");
    unarchiver->_position = archive::Magic.size();
    unsigned char version = unarchiver->readByte();
    if (version != archive::FormatVersion) unarchiver->fail("unknown archive format version " + std::to_string(version));
    Ref<BXObject> root = unarchiver->decodeItem();
    if (unarchiver->_position != unarchiver->_bytes.size()) unarchiver->fail("bytes after the root object");
    return root;
}

// The offset reported is the current read position, so callers that have already read past the
// faulty item move _position back first. Callers also count on this not returning: they go
// straight on to use the value they just checked.
void BXUnarchiver::fail(std::string_view problem) const {
    BXException::raise(BXInvalidArgumentException, "%s at byte %u", problem, _position);
}

// Both pointers are dereferenced for the message, so a null object has to be handled before
// calling this.
void BXUnarchiver::raiseUnexpectedClass(const BXClass* expected, const BXObject* found) {
    fail("expected an object of class \"" + expected->name() + "\", found one of class \"" + found->className() + "\"");
}

unsigned char BXUnarchiver::readByte() {
    if (_position >= _bytes.size()) fail("archive ends early");
    return static_cast<unsigned char>(_bytes[_position++]);
}

// Seven bits per byte, lowest group first, with the high bit set while more follow: AC 02 gives 44
// + (2 << 7) = 300. Nine bytes fill 63 bits, so a tenth may add only the single top bit; anything
// above 1 there would overflow 64 bits.
uint64_t BXUnarchiver::readVarint() {
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        unsigned char byte = readByte();
        if (shift == 63 && byte > 1) fail("number too large");
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
        if (shift == 63) fail("number too large");
    }
}

std::string_view BXUnarchiver::readText(const char* what) {
    uint64_t length = readVarint();
    // Compared with the bytes left rather than by adding length to _position, since a huge length
    // could wrap that sum around and pass.
    if (length > _bytes.size() - _position) fail(std::string("length of ") + what + " beyond the end of the archive");
    // A view into the archive's bytes, not a copy; whoever keeps the text longer than the archive
    // must copy it, as decodeBytes does.
    std::string_view text = _bytes.substr(_position, static_cast<size_t>(length));
    _position += static_cast<size_t>(length);
    return text;
}

size_t BXUnarchiver::readCount(size_t minimumBytesEach, const char* what) {
    uint64_t count = readVarint();
    // Dividing avoids the overflow that multiplying a huge count could cause. With 10 bytes left
    // and entries of at least 2 bytes, 5 passes and 6 fails.
    if (count > (_bytes.size() - _position) / minimumBytesEach)
        fail(std::string("count of ") + what + " beyond the end of the archive");
    return static_cast<size_t>(count);
}

size_t BXUnarchiver::reserveSlot() {
    _slots.emplace_back();
    return _slots.size() - 1;
}

const BXClass* BXUnarchiver::decodeClass() {
    uint64_t reference = readVarint();
    // Zero announces a class spelled out in full; any other value is a 1-based index into the
    // classes met so far, so the first class named is later written as 1.
    if (reference > 0) {
        if (reference > _classes.size()) fail("reference to an unnamed class");
        return _classes[static_cast<size_t>(reference - 1)];
    }
    std::string_view name = readText("a class name");
    uint64_t version = readVarint();
    const BXClass* cls = BXClassFromString(name);
    if (!cls) fail("unknown class \"" + std::string(name) + "\"");
    if (!BXClassSupportsCoding(cls) || !cls->canAlloc())
        fail("class \"" + std::string(name) + "\" is not registered for archiving");
    _classes.push_back(cls);
    // Clearing the top bit keeps the stored version from being negative, which leaves -1 free for
    // versionForClassName to mean that no version is known.
    _versions[cls->name()] = static_cast<long long>(version & 0x7FFFFFFFFFFFFFFF);
    return cls;
}

Ref<BXObject> BXUnarchiver::decodeItem() {
    size_t start = _position;
    unsigned char tag = readByte();
    switch (tag) {
    // None and references return before a slot is reserved, so they take no slot number and don't
    // count towards the nesting depth.
    case archive::Nil:
        return nullptr;
    case archive::Reference: {
        uint64_t index = readVarint();
        if (index >= _slots.size()) fail("reference to an object not yet decoded");
        Slot& slot = _slots[static_cast<size_t>(index)];
        if (!slot.done) fail("reference to an object from inside itself (a cycle)");
        return slot.object;
    }
    default:
        break;
    }
    if (_depth >= archive::MaximumDepth) {
        _position = start;
        fail("objects nested too deeply");
    }
    ++_depth;
    // Runs on every way out, including the early return for coded objects and a raised exception,
    // so the depth always matches the open items.
    BXScopeExit leave([this] { --_depth; });

    // Reserved before any content is read, so containers are numbered ahead of what they hold: an
    // array of two strings takes slot 0 and its strings 1 and 2. References depend on this order.
    // The index is kept rather than a reference because nested items add further slots.
    size_t slot = reserveSlot();
    Ref<BXObject> result;
    switch (tag) {
    case archive::String:
    case archive::MutableString: {
        std::string_view text = readText("a string");
        if (!internal::BXIsValidUTF8(text)) fail("string is not valid UTF-8");
        if (tag == archive::String) result = make<BXString>(text);
        else result = make<BXMutableString>(text);
        break;
    }
    case archive::Data:
    case archive::MutableData: {
        std::string_view bytes = readText("data");
        if (tag == archive::Data) result = make<BXData>(bytes.data(), bytes.size());
        else result = make<BXMutableData>(bytes.data(), bytes.size());
        break;
    }
    case archive::Number: {
        char type = static_cast<char>(readByte());
        if (!archive::isNumberTypeCode(type)) fail("unknown number type code");
        unsigned char kind = readByte();
        if (kind == archive::Signed) {
            result = make<BXNumber>(archive::unzigzag(readVarint()), type);
        } else if (kind == archive::Unsigned) {
            result = make<BXNumber>(static_cast<unsigned long long>(readVarint()), type);
        } else if (kind == archive::Real) {
            // Eight bytes, lowest first: 1.0 is stored as 00 00 00 00 00 00 F0 3F. The cast to
            // unsigned char matters where char is signed, as a byte of 80 or more would otherwise
            // spread its sign into the higher bits.
            if (_bytes.size() - _position < 8) fail("archive ends early");
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(_bytes[_position + i])) << (8 * i);
            _position += 8;
            result = make<BXNumber>(std::bit_cast<double>(bits), type);
        } else {
            fail("unknown number kind");
        }
        break;
    }
    case archive::Array:
    case archive::MutableArray:
    case archive::Dictionary:
    case archive::MutableDictionary:
    case archive::Set:
    case archive::MutableSet:
        result = decodeCollection(tag);
        break;
    case archive::Object:
        // Returns directly because decodeCodedObject fills the slot itself.
        return decodeCodedObject(slot);
    default:
        _position = start;
        fail(std::string("found ") + tagName(tag) + " where an object was expected");
    }
    _slots[slot].object = result;
    _slots[slot].done = true;
    return result;
}

Ref<BXObject> BXUnarchiver::decodeCollection(unsigned char tag) {
    // Reads one member and refuses null, whether it came from the none tag or from a coded object
    // that decoded to null. The position goes back to the member's start so that the error points
    // there.
    auto element = [this](const char* what) {
        size_t at = _position;
        Ref<BXObject> item = decodeItem();
        if (!item) {
            _position = at;
            fail(std::string("none as ") + what);
        }
        return item;
    };
    if (tag == archive::Array || tag == archive::MutableArray) {
        size_t count = readCount(1, "array elements");
        BXArray::Storage items;
        items.reserve(count);
        for (size_t i = 0; i < count; ++i) items.push_back(element("an array element"));
        if (tag == archive::Array) return make<BXArray>(std::move(items));
        return make<BXMutableArray>(std::move(items));
    }
    if (tag == archive::Set || tag == archive::MutableSet) {
        size_t count = readCount(1, "set members");
        Ref<BXMutableSet> set = make<BXMutableSet>();
        for (size_t i = 0; i < count; ++i) set->addObject(element("a set member"));
        if (tag == archive::MutableSet) return set;
        return set->copy();
    }
    // Each entry needs at least one tag byte for its key and one for its value.
    size_t count = readCount(2, "dictionary entries");
    Ref<BXMutableDictionary> dictionary = make<BXMutableDictionary>();
    for (size_t i = 0; i < count; ++i) {
        // Key and value are read in separate statements to fix their order; as arguments of one
        // call, C++ would leave the order open and could swap them.
        Ref<BXObject> key = element("a dictionary key");
        Ref<BXObject> value = element("a dictionary value");
        dictionary->setObject(value, key);
    }
    if (tag == archive::MutableDictionary) return dictionary;
    return dictionary->copy();
}

Ref<BXObject> BXUnarchiver::decodeCodedObject(size_t slot) {
    const BXClass* cls = decodeClass();
    Ref<BXObject> allocated = cls->alloc();
    auto coding = dynamic_cast<BXCoding*>(allocated.get());
    if (!coding) fail("class \"" + cls->name() + "\" does not adopt coding");
    // The frame lets the decode methods run and names the class in their errors. Frames stack up
    // when initWithCoder decodes another coded object.
    _frames.push_back(Frame{cls});
    Ref<BXObject> result = coding->initWithCoder(this);
    // Values a newer layout wrote after the ones this class reads are passed over.
    while (_position < _bytes.size() && static_cast<unsigned char>(_bytes[_position]) != archive::End) skipValue();
    // Consumes the end tag the loop stopped at, or raises if the archive ran out first.
    readByte();
    _frames.pop_back();
    // Stores what initWithCoder answered, which may differ from the object allocated above: a time
    // zone, for instance, answers the shared zone of its name. Later references must find that
    // one.
    _slots[slot].object = result;
    _slots[slot].done = true;
    return result;
}

// Steps over one field; the caller has checked that a byte is there to look at.
void BXUnarchiver::skipValue() {
    switch (static_cast<unsigned char>(_bytes[_position])) {
    case archive::Bool: _position += 1; readByte(); return;
    case archive::Int: _position += 1; readVarint(); return;
    case archive::Double:
        _position += 1;
        if (_bytes.size() - _position < 8) fail("archive ends early");
        _position += 8;
        return;
    case archive::Bytes: _position += 1; readText("bytes"); return;
    // A nested object is decoded in full and dropped, because it may take slots and name classes
    // that later references count on. Jumping over its bytes would shift those numbers.
    default: decodeItem(); return;
    }
}

// Looks at the next tag without consuming it; the caller steps past it. Stopping at the end tag
// keeps a class from reading on into the fields of the object around it.
unsigned char BXUnarchiver::nextFieldTag(unsigned char expected, const char* what) {
    if (_frames.empty()) fail(std::string(what) + " read outside initWithCoder");
    if (_position >= _bytes.size()) fail("archive ends early");
    auto tag = static_cast<unsigned char>(_bytes[_position]);
    if (tag == archive::End) fail("class \"" + _frames.back().cls->name() + "\" reads more values than the archive holds");
    // Object stands for any item here, so strings, collections and none pass too; decodeItem then
    // refuses tags that can't begin an object.
    if (expected != archive::Object && tag != expected)
        fail(std::string("expected ") + tagName(expected) + ", found " + tagName(tag));
    return tag;
}

Ref<BXObject> BXUnarchiver::decodeObject() {
    nextFieldTag(archive::Object, "an object");
    return decodeItem();
}

bool BXUnarchiver::decodeBool() {
    nextFieldTag(archive::Bool, "a boolean");
    ++_position;
    unsigned char value = readByte();
    if (value > 1) fail("boolean that is neither 0 nor 1");
    return value == 1;
}

long long BXUnarchiver::decodeInt() {
    nextFieldTag(archive::Int, "an integer");
    ++_position;
    return archive::unzigzag(readVarint());
}

double BXUnarchiver::decodeDouble() {
    nextFieldTag(archive::Double, "a double");
    ++_position;
    if (_bytes.size() - _position < 8) fail("archive ends early");
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(_bytes[_position + i])) << (8 * i);
    _position += 8;
    return std::bit_cast<double>(bits);
}

std::string BXUnarchiver::decodeBytes() {
    nextFieldTag(archive::Bytes, "bytes");
    ++_position;
    return std::string(readText("bytes"));
}

// Knows only classes named so far in this archive, and answers -1 for others. A class's version is
// recorded before its initWithCoder runs, so that method can ask for it to choose which layout to
// read.
long long BXUnarchiver::versionForClassName(std::string_view className) const {
    auto found = _versions.find(std::string(className));
    return found == _versions.end() ? -1 : found->second;
}
