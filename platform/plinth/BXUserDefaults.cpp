// BXUserDefaults.cpp - settings of the process from its sources, first source first.
#include "plinth/BXUserDefaults.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNumber.h"
#include "plinth/BXPathUtilities.h"
#include "plinth/BXProcessInfo.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXString.h"

#include <cctype>

BX_DEFINE_CLASS(BXUserDefaults, BXObject)

namespace {

// The cast is needed because isalpha is undefined for negative values, which a plain char can hold
// for bytes above 0x7F.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// Starts at 1 to pass over the program's name. For `prog -Count -5 file -Name` it stores Count =
// "-5" and goes on at `file`, which is passed over; `-Name` has no word after it and is dropped.
// `--x` is no name either, as its second character is "-".
Ref<BXMutableDictionary> argumentDomain(BXArray* arguments) {
    auto domain = make<BXMutableDictionary>();
    if (!arguments) return domain;
    size_t count = arguments->count();
    for (size_t i = 1; i < count;) {
        auto word = BXCast<BXString>(arguments->objectAtIndex(i));
        if (word && word->utf8().size() > 1 && word->utf8()[0] == '-' && isNameStart(word->utf8()[1]) && i + 1 < count) {
            domain->setObject(arguments->objectAtIndex(i + 1), word->view().substr(1));
            i += 2;
        } else {
            ++i;
        }
    }
    return domain;
}

// Answers an empty dictionary where there is nothing to read, so that lookups can use the result
// without a test for none.
Ref<BXDictionary> fileDomain(BXString* path) {
    if (!path || path->isEmpty()) return BXDictionary::dictionary();
    try {
        Ref<BXDictionary> file = BXDictionaryWithContentsOfFile(path->view());
        return file ? file : BXDictionary::dictionary();
    } catch (const BXException& e) {
        BXLog("user defaults file \"%@\" is left out: %@", path, e.reason());
        return BXDictionary::dictionary();
    }
}

// Text that begins, after white space, with `opening` parsed as a property list; none otherwise.
Ref<BXObject> parsedText(BXString* text, char opening, std::string_view key) {
    std::string_view view = text->view();
    size_t start = view.find_first_not_of(" \t\r\n");
    // Text of another shape is simply not a list or dictionary, so it gives none without a log
    // line; only text that starts right and then fails to parse is reported.
    if (start == std::string_view::npos || view[start] != opening) return nullptr;
    try {
        return BXPropertyListFromString(view, "user default");
    } catch (const BXException& e) {
        BXLog("user default \"%s\" is not a valid property list: %@", key, e.reason());
        return nullptr;
    }
}

}  // namespace

// Each source gets a dictionary, empty if need be, because objectForKey calls all five without
// testing them.
BXUserDefaults::BXUserDefaults(BXArray* arguments, BXDictionary* environment, BXString* defaultsFilePath)
    : _set(make<BXMutableDictionary>()),
      _arguments(argumentDomain(arguments)),
      _environment(environment ? environment : BXDictionary::dictionary().get()),
      _file(fileDomain(defaultsFilePath)),
      _registered(make<BXMutableDictionary>()) {}

BXUserDefaults* BXUserDefaults::standardUserDefaults() {
    static BXUserDefaults* const shared = [] {
        BXProcessInfo* process = BXProcessInfo::processInfo();
        Ref<BXDictionary> environment = process->environment();
        Ref<BXArray> arguments = process->arguments();
        // The standard defaults live as long as the process.
        return BXKeepForProcess(
            Ref<BXUserDefaults>(new BXUserDefaults(arguments, environment, defaultsFilePathForEnvironment(environment))));
    }();
    return shared;
}

// A variable set to empty text counts as unset and the next choice applies. With only HOME=/home/u
// the answer is /home/u/.config/mwaccess/defaults.plist. A tilde is expanded for MW_DEFAULTS_FILE
// alone.
Ref<BXString> BXUserDefaults::defaultsFilePathForEnvironment(BXDictionary* environment) {
    auto setting = [&](std::string_view name) -> BXString* {
        BXString* value = environment ? environment->stringForKey(name) : nullptr;
        return value && !value->isEmpty() ? value : nullptr;
    };
    if (BXString* file = setting("MW_DEFAULTS_FILE")) return file->stringByExpandingTildeInPath();
    Ref<BXString> configuration;
    if (BXString* xdg = setting("XDG_CONFIG_HOME")) configuration = xdg;
    else if (BXString* home = setting("HOME")) configuration = home->stringByAppendingPathComponent(".config");
    else configuration = BXHomeDirectory()->stringByAppendingPathComponent(".config");
    return configuration->stringByAppendingPathComponent("mwaccess/defaults.plist");
}

// The first source holding the key wins whatever the type of its value, so an unsuitable value
// hides a suitable one further down. The returned Ref is made before the guard lets go, so another
// thread cannot drop the value in between.
Ref<BXObject> BXUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard guard(_lock);
    const BXDictionary* domains[] = {_set.get(), _arguments.get(), _environment.get(), _file.get(), _registered.get()};
    for (const BXDictionary* domain : domains)
        if (BXObject* value = domain->objectForKey(key)) return value;
    return nullptr;
}

// No conversion: a value that is not a string, such as a number from the defaults file, answers
// none.
Ref<BXString> BXUserDefaults::stringForKey(std::string_view key) const {
    Ref<BXObject> value = objectForKey(key);
    return BXCast<BXString>(value);
}

// Parsing happens after objectForKey has released the lock, and again on each call, as the result
// is not stored. The final cast also turns a value of another type into none.
Ref<BXArray> BXUserDefaults::arrayForKey(std::string_view key) const {
    Ref<BXObject> value = objectForKey(key);
    if (auto text = BXCast<BXString>(value)) value = parsedText(text, '(', key);
    return BXCast<BXArray>(value);
}

Ref<BXDictionary> BXUserDefaults::dictionaryForKey(std::string_view key) const {
    Ref<BXObject> value = objectForKey(key);
    if (auto text = BXCast<BXString>(value)) value = parsedText(text, '{', key);
    return BXCast<BXDictionary>(value);
}

// Values that are neither text nor number, such as arrays, answer NO like an absent key.
bool BXUserDefaults::boolForKey(std::string_view key) const {
    Ref<BXObject> value = objectForKey(key);
    if (auto text = BXCast<BXString>(value)) return text->boolValue();
    if (auto number = BXCast<BXNumber>(value)) return number->boolValue();
    return false;
}

// 0 may mean absent, of another type or really 0; use objectForKey to tell them apart.
long BXUserDefaults::integerForKey(std::string_view key) const {
    Ref<BXObject> value = objectForKey(key);
    if (auto text = BXCast<BXString>(value)) return static_cast<long>(text->longLongValue());
    if (auto number = BXCast<BXNumber>(value)) return number->longValue();
    return 0;
}

// Removing affects only values set at run time, so the other sources show through again: with
// Level=1 in the environment, setting 5 and then none makes a lookup answer 1.
void BXUserDefaults::setObject(BXObject* value, std::string_view key) {
    std::lock_guard guard(_lock);
    if (value) _set->setObject(value, key);
    else _set->removeObjectForKey(key);
}

// Must not take the lock itself: setObject does, and a std::mutex cannot be locked twice by one
// thread.
void BXUserDefaults::removeObjectForKey(std::string_view key) { setObject(nullptr, key); }

// Merges into the earlier fallbacks under the lock, so several parts of a program can each
// register their own keys.
void BXUserDefaults::registerDefaults(const BXDictionary* defaults) {
    std::lock_guard guard(_lock);
    _registered->addEntriesFromDictionary(defaults);
}
