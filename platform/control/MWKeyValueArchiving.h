// MWKeyValueArchiving.h - what a class adopts to be archived by key into a property list.
//
// A class derives from MWKeyValueArchiving and is registered for it in its library's
// registration function; the unarchiver makes objects only of registered classes, since an
// archive is outside input and must not choose what is made:
//
//   class MWWidget : public BXObject, public MWKeyValueArchiving { ... };
//   void MWWidget::encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const {
//       archiver->encodeObject(_name, "name");
//       archiver->encodeInt(_width, "width");
//       archiver->encodeReferenceToObject(_owner, "owner");
//   }
//   Ref<BXObject> MWWidget::initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) {
//       _name = BXCast<BXString>(unarchiver->decodeObjectForKey("name"));
//       _width = unarchiver->decodeIntForKey("width");
//       _owner = unarchiver->decodeObjectReferenceForKey("owner");
//       return Ref<BXObject>(this);
//   }
//   MWRegisterKeyValueArchivingClass<MWWidget>();
//
// After an archive is read, its objects are finished and then awoken, each once, in the order
// they were made (`MWKeyValueUnarchiver.h`); both hooks do nothing unless overridden.
#ifndef CONTROL_MWKEYVALUEARCHIVING_H
#define CONTROL_MWKEYVALUEARCHIVING_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

#include <type_traits>

class MWKeyValueArchiver;
class MWKeyValueUnarchiver;

class MWCONTROL_EXPORT MWKeyValueArchiving {
public:
    virtual ~MWKeyValueArchiving() = default;
    virtual void encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const = 0;
    // Called on a newly allocated instance, with the unarchiver reading the object's entries.
    // Answers the object the archive stands for: normally this one, or another, or none.
    virtual Ref<BXObject> initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) = 0;
    // When every object of the archive has been made: references may be resolved now.
    virtual void finishInitializationWithKeyValueUnarchiver(MWKeyValueUnarchiver*) {}
    // Last, when every object is finished.
    virtual void awakeFromKeyValueUnarchiver(MWKeyValueUnarchiver*) {}
};

MWCONTROL_EXPORT void MWRegisterKeyValueArchivingClass(BXClass* cls);
template <class T>
void MWRegisterKeyValueArchivingClass() {
    static_assert(std::is_base_of_v<MWKeyValueArchiving, T> && std::is_base_of_v<BXObject, T>,
                  "a class archived by key derives from BXObject and MWKeyValueArchiving");
    MWRegisterKeyValueArchivingClass(T::staticClass());
}
// Whether an archive may make instances of `cls`.
MWCONTROL_EXPORT bool MWClassSupportsKeyValueArchiving(const BXClass* cls);

#endif
