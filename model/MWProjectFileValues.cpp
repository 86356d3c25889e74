// MWProjectFileValues.cpp - reading a project file's dictionary and making it mutable throughout.
#include "model/MWDevProject.h"

#include "plinth/BXData.h"
#include "plinth/BXException.h"
#include "plinth/BXPropertyList.h"

Ref<BXDictionary> MWDictionaryWithContentsOfStringsFile(std::string_view path) {
    // BXData reads regular files only, so a FIFO or device at the path never blocks the reader.
    Ref<BXData> data = BXData::dataWithContentsOfFile(path);
    if (!data) return nullptr;
    Ref<BXString> text = BXString::stringWithData(data, BXStringEncodingUTF8);
    if (!text) return nullptr;
    try {
        Ref<BXObject> plist = text->view().starts_with("{") ? BXPropertyListFromString(text->view(), path)
                                                            : BXPropertyListFromStringsFileFormat(text->view(), path);
        return Ref<BXDictionary>(BXCast<BXDictionary>(plist));
    } catch (const BXException&) {
        // A project file that does not parse is no project; tools skip it.
        return nullptr;
    }
}

Ref<BXObject> MWMutablePropertyList(BXObject* plist) {
    if (auto dictionary = BXCast<BXDictionary>(plist)) {
        auto copy = make<BXMutableDictionary>();
        for (const auto& entry : *dictionary) copy->setObject(MWMutablePropertyList(entry.value.get()), entry.key.get());
        return copy;
    }
    if (auto array = BXCast<BXArray>(plist)) {
        auto copy = make<BXMutableArray>();
        for (const auto& element : *array) copy->addObject(MWMutablePropertyList(element.get()));
        return copy;
    }
    return Ref<BXObject>(plist);
}
