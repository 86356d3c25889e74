// MWModelFixtures.h - finding the hand-written model fixtures and copying them for writing tests.
#ifndef TESTS_MODEL_MWMODELFIXTURES_H
#define TESTS_MODEL_MWMODELFIXTURES_H

#include "access/MWAccess.h"

#include "plinth/BXPropertyList.h"

#include "../plinth/TemporaryDirectory.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The path of a fixture in tests/model/fixtures.
inline std::string fixturePath(std::string_view name) {
    return std::string(MW_TEST_SOURCE_DIR) + "/model/fixtures/" + std::string(name);
}

inline Ref<MWModel> readModel(std::string_view path) { return MWModel::modelWithContentsOfFile(BXStr(path)); }
inline Ref<MWModel> readFixture(std::string_view name) { return readModel(fixturePath(name)); }

// A model made from the text of a single-file model.
inline Ref<MWModel> modelFromText(std::string_view text) {
    Ref<MWModel> model = make<MWModel>();
    model->initWithPropertyList(BXCast<BXDictionary>(BXPropertyListFromString(text, "model")), nullptr);
    return model;
}

// A copy of a fixture inside `directory`, for tests that write over it.
inline std::string copyFixture(const TemporaryDirectory& directory, std::string_view name) {
    std::string copy = directory / name;
    std::filesystem::copy(fixturePath(name), copy, std::filesystem::copy_options::recursive);
    return copy;
}

// The property list of an entity, as the model files hold it.
inline Ref<BXDictionary> entityPlist(MWEntity* entity) {
    auto plist = make<BXMutableDictionary>();
    entity->encodeIntoPropertyList(plist);
    return plist;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The reason of the exception that `body` raises, or "(nothing raised)".
inline std::string raisedReason(const std::function<void()>& body) {
    try {
        body();
    } catch (const BXException& e) {
        return e.reason()->utf8();
    }
    return "(nothing raised)";
}

#endif
