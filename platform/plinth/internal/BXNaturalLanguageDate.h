// BXNaturalLanguageDate.h - dates from everyday words: "tomorrow", "next friday", "3 days ago".
//
// Date formatters that allow natural language read with this what their format does not take.
// Words are matched without regard to case; blanks and commas separate them. Understood:
//
//   now                                  the reference moment
//   today, tomorrow, yesterday           that day at midnight
//   noon, midnight                       today at that time
//   [next|last] monday ... sunday        the first such day after (before, with "last") today,
//                                        at midnight; a weekday alone is the next one
//   next|last hour|day|week|month|year   the reference moment moved by one unit
//   N units ago, in N units,             the reference moment moved by N seconds, minutes,
//   N units from now                     hours, days, weeks, months or years (N in digits,
//                                        "a", "an" or a word from "one" to "twelve")
//
// A day may be followed by a time: "noon", "midnight" or "at" and "HH:MM" (24-hour clock), as in
// "tomorrow at 14:30". Days and larger units move on the calendar of the reference moment's
// zone and keep the time of day; smaller units add elapsed time.
#ifndef PLINTH_INTERNAL_BXNATURALLANGUAGEDATE_H
#define PLINTH_INTERNAL_BXNATURALLANGUAGEDATE_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXNaturalLanguageDate.h is internal to Plinth"
#endif

#include "plinth/BXCalendarDate.h"

#include <string_view>

namespace internal {

// The date `text` names, counted from `now` and in its zone; none for text it does not
// understand.
Ref<BXCalendarDate> BXDateFromNaturalLanguage(std::string_view text, const BXCalendarDate* now);

}  // namespace internal

#endif
