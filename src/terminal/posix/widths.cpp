// The width of each character on the screen, as the C library's wcwidth gives it under the
// operator's locale. The keyboard is read as UTF-8, so where that locale's characters are not
// UTF-8, the widths are those of C.UTF-8. The program's own locale stays "C" for everything else:
// the locale is taken only around each wcwidth.
#include <cstring>
#include <cwchar>

#include <langinfo.h>

#include "terminal/posix/posix_terminal.h"

namespace cars::posix {

namespace {

locale_t utf8_locale(const char* name)
{
    locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (locale != static_cast<locale_t>(nullptr) &&
        std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") != 0) {
        freelocale(locale);
        locale = static_cast<locale_t>(nullptr);
    }
    return locale;
}

}  // namespace

bool load_widths(const char* name)
{
    locale_t locale = utf8_locale(name);
    if (locale == static_cast<locale_t>(nullptr)) {
        locale = utf8_locale("C.UTF-8");
    }
    if (terminal.widths.locale != static_cast<locale_t>(nullptr)) {
        freelocale(terminal.widths.locale);
    }
    terminal.widths.locale = locale;
    return locale != static_cast<locale_t>(nullptr);
}

int character_width(char32_t c)
{
    const locale_t locale = terminal.widths.locale;
    if (locale == static_cast<locale_t>(nullptr)) {
        return 1;  // no UTF-8 locale at all: every character one column
    }
    const locale_t before = uselocale(locale);
    const int width = wcwidth(static_cast<wchar_t>(c));
    uselocale(before);
    return width;
}

}  // namespace cars::posix
