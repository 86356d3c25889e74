// BXCLocale.h - the C locale, so that numbers read and print the same in every process.
//
// A process may set a locale whose decimal separator is a comma (a Java VM sets the user's).
// Number text in property lists, SQL and messages must not follow it: the readers and printers
// of numbers use this locale explicitly (strtod_l, or uselocale around printf-style calls).
#ifndef PLINTH_INTERNAL_BXCLOCALE_H
#define PLINTH_INTERNAL_BXCLOCALE_H

#ifndef MW_INSIDE_PLINTH
#error "plinth/internal/BXCLocale.h is internal to Plinth"
#endif

#include <clocale>
#include <locale.h>

namespace internal {

// Made on first use and kept until the process ends.
locale_t BXCLocale() noexcept;

// Switches the calling thread to the C locale for the guard's lifetime.
class BXCLocaleScope {
public:
    BXCLocaleScope() noexcept : _previous(uselocale(BXCLocale())) {}
    ~BXCLocaleScope() { uselocale(_previous); }
    BXCLocaleScope(const BXCLocaleScope&) = delete;
    BXCLocaleScope& operator=(const BXCLocaleScope&) = delete;

private:
    locale_t _previous;
};

}  // namespace internal

#endif
