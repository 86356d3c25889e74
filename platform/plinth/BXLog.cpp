// BXLog.cpp - one formatted line to the process log.
#include "plinth/BXLog.h"

#include "plinth/BXProcessInfo.h"
#include "plinth/BXString.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Turns a message into one stamped line and hands it to the installed handler or, without one, to
// standard error. The line is built before the lock is taken; the lock then covers both its
// delivery and any exchange of the handler, so a handler is not replaced while it runs.
struct LogState {
    std::mutex lock;
    BXLogHandler handler;
};
LogState& logState() {
    static LogState* state = new LogState;  // lives until the process ends
    return *state;
}

std::string timestamp() {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    ::localtime_r(&now.tv_sec, &local);
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // The milliseconds overwrite the terminator strftime left at text[n]: 412700000 ns divided by
    // 1000000 gives ".412", and 7 ms is padded to ".007".
    std::snprintf(text + n, sizeof text - n, ".%03ld", now.tv_nsec / 1000000);
    return text;
}

void writeToStandardError(std::string_view line) {
    while (!line.empty()) {
        ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to report a failing log
        // write may accept only part of the line, so the next pass sends the rest.
        line.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void BXLogMessage(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    BXProcessInfo* process = BXProcessInfo::processInfo();
    std::string line = BXFormat("%s %@[%d] %s", timestamp(), process->processName(), process->processIdentifier(), message);
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    if (state.handler) {
        state.handler(line);
        return;
    }
    line.push_back('\n');
    writeToStandardError(line);
}

BXLogHandler BXSetLogHandler(BXLogHandler handler) {
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    std::swap(state.handler, handler);
    return handler;
}
