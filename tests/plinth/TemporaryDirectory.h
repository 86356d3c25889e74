// TemporaryDirectory.h - a fresh directory for one test, removed with everything in it at the end.
#ifndef TESTS_PLINTH_TEMPORARYDIRECTORY_H
#define TESTS_PLINTH_TEMPORARYDIRECTORY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Gives a test changes to the machine that last for one scope, a directory and an environment
// variable, each undone by its destructor. Neither type can be copied, since a second owner would
// undo the same change again.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "plinth-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary directory";
        _path = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(_path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(std::string_view name) const { return _path + "/" + std::string(name); }

private:
    std::string _path;
};

// Sets an environment variable for the length of a scope and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        const char* old = std::getenv(name);
        // Remembers whether the variable existed, since an empty value and an unset one are
        // restored differently.
        _had = old != nullptr;
        // Copied, because setenv may invalidate the pointer from getenv.
        if (old) _old = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (_had) ::setenv(_name.c_str(), _old.c_str(), 1);
        else ::unsetenv(_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string _name;
    std::string _old;
    bool _had = false;
};

#endif
