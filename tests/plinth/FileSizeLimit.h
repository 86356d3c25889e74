// FileSizeLimit.h - a lower limit on the size of files written, for one scope.
#ifndef TESTS_PLINTH_FILESIZELIMIT_H
#define TESTS_PLINTH_FILESIZELIMIT_H

#include <sys/resource.h>

#include <csignal>

// Lowers the file-size limit for one scope, so that writes past it fail with EFBIG (even for
// root, which file permissions would not stop).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_old);
        rlimit limit = _old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }

private:
    rlimit _old;
    void (*_oldHandler)(int);
};

#endif
