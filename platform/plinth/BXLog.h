// BXLog.h - one formatted line to the process log.
//
// `BXLog` renders its format with the typed formatter (BXFormat.h: formats are literals checked
// when the program is compiled) and writes one line: the local time to the millisecond, the
// process name and identifier, and the message, as in
//
//   2024-05-17 14:03:07.412 mwtool[4711] === Begin Internal Transaction
//
// Trailing line ends of the message are dropped and exactly one is added. Lines go to standard
// error unless a handler is set; writing is serialised, so lines from threads never mix.
//
//   BXLog("evaluating %@", expression);
#ifndef PLINTH_BXLOG_H
#define PLINTH_BXLOG_H

#include "plinth/BXFormat.h"
#include "plinth/PlinthExport.h"

#include <functional>
#include <string_view>

template <class... Args>
void BXLog(BXFormatString<Args...> format, Args&&... args);

// Logs a message that is already rendered (text from outside is never used as a format).
PLINTH_EXPORT void BXLogMessage(std::string_view message);

// Receives each line (timestamp, process and message, without the line end) instead of standard
// error; tests capture the log with it. Answers the handler it replaces; an empty handler puts
// standard error back. The handler runs under the log's lock, so it must not log itself.
using BXLogHandler = std::function<void(std::string_view line)>;
PLINTH_EXPORT BXLogHandler BXSetLogHandler(BXLogHandler handler);

template <class... Args>
void BXLog(BXFormatString<Args...> format, Args&&... args) {
    BXLogMessage(BXFormat(format, std::forward<Args>(args)...));
}

#endif
