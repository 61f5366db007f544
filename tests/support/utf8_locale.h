// Whether this machine has a UTF-8 locale for the tests' own architecture. An emulated one may
// not: its locale data is the host's, which a big-endian target (s390x under qemu-user) cannot
// read. Without it every character takes one column, and the tests of widths cannot run.
#pragma once

#include <locale.h>

#include <gtest/gtest.h>

inline bool utf8_locale_available()
{
    const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return false;
    }
    freelocale(locale);
    return true;
}

inline constexpr const char* no_utf8_locale =
    "no C.UTF-8 locale for this architecture here (its locale data is the host's, which a "
    "big-endian target under qemu-user cannot read)";

// Skips the test in hand where there is no UTF-8 locale: a statement in the test's own body, as
// GTEST_SKIP is, since only a return from that body ends the test.
#define SKIP_WITHOUT_UTF8_LOCALE()                                                                 \
    do {                                                                                           \
        if (!utf8_locale_available()) {                                                            \
            GTEST_SKIP() << no_utf8_locale;                                                        \
        }                                                                                          \
    } while (false)
