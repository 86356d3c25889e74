// CapturedLog.h - collects the lines BXLog writes while it is alive, instead of standard error.
#ifndef TESTS_PLINTH_CAPTUREDLOG_H
#define TESTS_PLINTH_CAPTUREDLOG_H

#include "plinth/BXLog.h"

#include <string>
#include <vector>

class CapturedLog {
public:
    CapturedLog() {
        _previous = BXSetLogHandler([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~CapturedLog() { BXSetLogHandler(std::move(_previous)); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines;

private:
    BXLogHandler _previous;
};

#endif
