// RenameFaults.h - rename failures injected into this test program, for one scope.
//
// The test program defines renameat2 itself (RenameFaults.cpp), so the library code linked into
// it calls that definition, which passes every call on to the system unless a scope asks for a
// failure the real file system cannot be made to show: a file system that cannot swap two
// paths (RENAME_EXCHANGE answers EINVAL), and a rename onto one path that fails once (EIO).
#ifndef TESTS_MODEL_RENAMEFAULTS_H
#define TESTS_MODEL_RENAMEFAULTS_H

#include <string>

class RenameFaults {
public:
    RenameFaults(bool cannotSwap, std::string failOnceOnto);
    ~RenameFaults();
    RenameFaults(const RenameFaults&) = delete;
    RenameFaults& operator=(const RenameFaults&) = delete;
};

#endif
