// BXArchiver.h - archiving object graphs to bytes and back.
//
// `BXArchiver::archivedDataWithRootObject(root)` turns a graph of values (strings, numbers with
// their type code, data, arrays, dictionaries, sets, in their mutable or immutable forms) and of
// objects whose classes adopt BXCoding into one BXData; `BXUnarchiver::unarchiveObjectWithData`
// makes an equal graph from it. An object reached twice is written once and comes back shared.
// An archive holds no cycles: an object met again while its own contents are being written is
// refused. A back pointer (a child's parent) is therefore not archived; the parent's
// initWithCoder sets it again on the children it decoded. This keeps unarchiving safe: a graph
// made from outside bytes owns no cycle that could leak, and no pointer in it can dangle.
//
// A class adopts coding by deriving from BXCoding and being registered for it, with the version
// of its archive layout, in its library's registration function:
//
//   class MWWidget : public BXObject, public BXCoding { ... };
//   void MWWidget::encodeWithCoder(BXCoder* coder) const {
//       coder->encodeObject(_name);
//       coder->encodeInt(_width);
//       coder->encodeObject(_parts);              // not the parts' back pointers to us
//   }
//   Ref<BXObject> MWWidget::initWithCoder(BXCoder* coder) {
//       _name = coder->decodeObjectOfClass<BXString>();
//       _width = coder->decodeInt();
//       _parts = coder->decodeObjectOfClass<BXArray>();
//       for (BXObject* part : *_parts) ...        // set each part's owner to this
//       return Ref<BXObject>(this);
//   }
//   BXRegisterCodingClass<MWWidget>(1);
//
// Unarchiving makes an object by its class's name (`BXClassFromString` and `alloc()`) and then
// asks it to `initWithCoder`, which answers the object to use: itself, or another one (a shared
// instance). Only registered coding classes are made. Archives are outside input: every length
// and count is checked against the bytes, and any fault raises BXInvalidArgumentException whose
// reason names the problem and its byte offset.
#ifndef PLINTH_BXARCHIVER_H
#define PLINTH_BXARCHIVER_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BXCoder;
class BXData;

// Adopted by classes whose instances can be archived.
class PLINTH_EXPORT BXCoding {
public:
    virtual ~BXCoding() = default;
    // Writes what initWithCoder reads back, in the same order.
    virtual void encodeWithCoder(BXCoder* coder) const = 0;
    // Called on a newly allocated instance. Answers the object the archive stands for: normally
    // this one, or another (a shared instance), or none.
    virtual Ref<BXObject> initWithCoder(BXCoder* coder) = 0;
};

// Lets the unarchiver make instances of `cls`, a class deriving from BXCoding; `version` is
// written into archives with them. The template form below checks the class when it compiles.
PLINTH_EXPORT void BXRegisterCodingClass(BXClass* cls, unsigned version);

template <class T>
void BXRegisterCodingClass(unsigned version = 0) {
    static_assert(std::is_base_of_v<BXCoding, T> && std::is_base_of_v<BXObject, T>,
                  "a coding class derives from BXObject and BXCoding");
    BXRegisterCodingClass(T::staticClass(), version);
}
// Whether instances of `cls` can be archived and made from an archive.
PLINTH_EXPORT bool BXClassSupportsCoding(const BXClass* cls);

// What encodeWithCoder and initWithCoder are given. Values are read back in the order they were
// written, each with the kind it was written as; reading another kind, or more values than an
// object wrote, raises BXInvalidArgumentException.
class PLINTH_EXPORT BXCoder : public BXObject {
    BX_CLASS(BXCoder, BXObject)

    virtual bool isEncoding() const = 0;

    virtual void encodeObject(const BXObject* object);
    virtual void encodeBool(bool value);
    virtual void encodeInt(long long value);
    virtual void encodeDouble(double value);
    virtual void encodeBytes(const void* bytes, size_t length);

    virtual Ref<BXObject> decodeObject();
    virtual bool decodeBool();
    virtual long long decodeInt();
    virtual double decodeDouble();
    virtual std::string decodeBytes();
    // decodeObject, checked: none, or an object of class T (or a subclass).
    template <class T>
    Ref<T> decodeObjectOfClass() {
        Ref<BXObject> object = decodeObject();
        if (object && !dynamic_cast<T*>(object.get())) raiseUnexpectedClass(T::staticClass(), object.get());
        return Ref<T>(static_cast<T*>(object.get()));
    }

    // While encoding, the version `className` is registered with; while decoding, the version
    // the archive holds for it. -1 when there is none.
    virtual long long versionForClassName(std::string_view className) const = 0;

protected:
    [[noreturn]] void raiseWrongDirection(const char* operation) const;
    [[noreturn]] virtual void raiseUnexpectedClass(const BXClass* expected, const BXObject* found);
};

class PLINTH_EXPORT BXArchiver final : public BXCoder {
    BX_CLASS(BXArchiver, BXCoder)

    // Raises BXInvalidArgumentException for an object that cannot be archived (a class that does
    // not adopt coding, a cycle through collections, nesting deeper than an archive may hold).
    static Ref<BXData> archivedDataWithRootObject(const BXObject* root);
    ~BXArchiver() override;

    bool isEncoding() const override { return true; }
    void encodeObject(const BXObject* object) override;
    void encodeBool(bool value) override;
    void encodeInt(long long value) override;
    void encodeDouble(double value) override;
    void encodeBytes(const void* bytes, size_t length) override;
    long long versionForClassName(std::string_view className) const override;

private:
    BXArchiver();
    void encodeItem(const BXObject* object);
    void encodeCollection(const BXObject* collection, unsigned char tag);
    void encodeCodedObject(const BXObject* object, const BXCoding* coding);
    void requireObjectFrame(const char* operation) const;
    void appendVarint(uint64_t value);
    void appendText(std::string_view text);

    std::string _bytes;
    std::unordered_map<const BXObject*, uint64_t> _indexes;
    // Every object indexed stays alive until the archive is done: an object that encodeWithCoder
    // made for the call would otherwise free its address for the next one, which would then be
    // written as a reference to it.
    std::vector<Ref<BXObject>> _indexed;
    std::unordered_set<const BXObject*> _open;
    std::unordered_map<const BXClass*, uint64_t> _classIndexes;
    uint64_t _nextIndex = 0;
    unsigned _depth = 0;
    unsigned _objectFrames = 0;
};

class PLINTH_EXPORT BXUnarchiver final : public BXCoder {
    BX_CLASS(BXUnarchiver, BXCoder)

    // None for none. Raises BXInvalidArgumentException, naming the fault and its byte offset,
    // for bytes that are not a well-formed archive.
    static Ref<BXObject> unarchiveObjectWithData(const BXData* data);
    ~BXUnarchiver() override;

    bool isEncoding() const override { return false; }
    Ref<BXObject> decodeObject() override;
    bool decodeBool() override;
    long long decodeInt() override;
    double decodeDouble() override;
    std::string decodeBytes() override;
    long long versionForClassName(std::string_view className) const override;

private:
    explicit BXUnarchiver(std::string_view bytes);
    struct Slot;
    struct Frame {
        const BXClass* cls;
    };

    Ref<BXObject> decodeItem();
    Ref<BXObject> decodeCodedObject(size_t slot);
    Ref<BXObject> decodeCollection(unsigned char tag);
    const BXClass* decodeClass();
    void skipValue();
    unsigned char nextFieldTag(unsigned char expected, const char* what);
    [[noreturn]] void fail(std::string_view problem) const;
    [[noreturn]] void raiseUnexpectedClass(const BXClass* expected, const BXObject* found) override;
    unsigned char readByte();
    uint64_t readVarint();
    std::string_view readText(const char* what);
    size_t readCount(size_t minimumBytesEach, const char* what);
    size_t reserveSlot();

    std::string_view _bytes;
    size_t _position = 0;
    std::vector<Slot> _slots;
    std::vector<const BXClass*> _classes;
    std::unordered_map<std::string, long long> _versions;
    std::vector<Frame> _frames;
    unsigned _depth = 0;
};

#endif
