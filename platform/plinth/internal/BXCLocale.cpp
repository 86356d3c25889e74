// BXCLocale.cpp - the C locale, made once.
#include "plinth/internal/BXCLocale.h"

namespace internal {

locale_t BXCLocale() noexcept {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace internal
