// The width of each character on the screen, as the C library's wcwidth gives it under the
// operator's locale. The keyboard is read as UTF-8, so where that locale's characters are not
// UTF-8, the widths are those of C.UTF-8. The program's own locale stays "C" for everything else:
// the locale is taken only around each wcwidth.
//
// Some glyphs terminals draw at widths of their own, whatever any table says (an emoji made so
// by U+FE0F, a skin tone, a flag, a syllable of conjoining jamo, the characters of ambiguous
// East Asian width): those this terminal draws are measured once at the start, by writing one
// of each (text/width_probes.h) and asking where the cursor went.
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/posix/posix_terminal.h"
#include "text/width_probes.h"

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
    terminal.widths.operators_utf8 = locale != static_cast<locale_t>(nullptr);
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

namespace {

// How long the terminal may take to answer: a terminal that never does costs this once.
constexpr int reports_deadline_ms = 500;

// Standard input and output are one terminal, and input can be read: the answers to what is
// written come to the keys.
bool one_terminal()
{
    struct stat in {};
    struct stat out {};
    const int input_mode = fcntl(STDIN_FILENO, F_GETFL);
    return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISCHR(in.st_mode) && S_ISCHR(out.st_mode) && in.st_rdev == out.st_rdev &&
           input_mode >= 0 && (input_mode & O_ACCMODE) != O_WRONLY;
}

// Each probe from the row's start, then the request; then back to the row's start, and the
// cells a probe can take written over with blanks (no probe is drawn wider than widest_glyph).
// Blanks, not a clear: a terminal may keep what a clear takes away in its history (tmux does, for
// a clear from the top of the screen), and nothing of the probes is to be kept anywhere.
bool write_probes(std::size_t request_length, const char* request)
{
    char out[width_probe_count * (16 + sequence_room) + 2 * sequence_room + widest_glyph];
    std::size_t length = 0;
    const cursor_moves& moves = terminal.screen.moves;
    for (const width_probe& p : width_probes) {
        length += moves.to_column(0, out + length);
        const std::size_t glyph_length = std::strlen(p.glyph);
        std::memcpy(out + length, p.glyph, glyph_length);
        length += glyph_length;
        std::memcpy(out + length, request, request_length);
        length += request_length;
    }
    length += moves.to_column(0, out + length);
    // Short of the row's last column, where a blank would leave the cursor waiting to wrap.
    const int columns = screen_columns();
    const int blanks = columns > 0 && columns - 1 < widest_glyph ? columns - 1 : widest_glyph;
    std::memset(out + length, ' ', static_cast<std::size_t>(blanks));
    length += static_cast<std::size_t>(blanks);
    length += moves.to_column(0, out + length);
    return write_all(STDOUT_FILENO, out, length);
}

// Reads the answers into the keyboard's read-ahead, until every one has come, the deadline has
// passed or the read-ahead is full; each answer's column, in order, into columns.
int read_reports(int columns[width_probe_count])
{
    keyboard_state& keyboard = terminal.keyboard;
    key_decoder decoder;
    int reports = 0;
    const long long deadline = now_ms() + reports_deadline_ms;
    while (reports < width_probe_count && keyboard.ahead_length < sizeof keyboard.ahead) {
        const long long left = deadline - now_ms();
        if (left <= 0) {
            break;
        }
        const wait_result waited = wait_for_keyboard(static_cast<int>(left));
        if (waited == wait_result::failed) {
            break;
        }
        if (waited != wait_result::ready) {
            continue;  // interrupted by a signal: the deadline still holds
        }
        unsigned char b = 0;
        const read_result read = read_keyboard_byte(&b);
        if (read == read_result::interrupted) {
            continue;
        }
        if (read != read_result::byte) {
            break;  // the keys themselves tell what failed
        }
        keyboard.ahead[keyboard.ahead_length++] = static_cast<char>(b);
        decoded d = decode_byte(decoder, b);
        if (d.status == decode_status::key_then_again) {
            d = decode_byte(decoder, b);
        }
        if (d.status != decode_status::more && d.pressed.name == key_name::cursor_report) {
            columns[reports++] = d.pressed.reported_column;
        }
    }
    return reports;
}

}  // namespace

void measure_widths()
{
    terminal.widths.measuring_due = false;
    terminal.widths.measured = measured_widths{};
    char request[sequence_room];
    const std::size_t request_length = report_request(request);
    if (!terminal.widths.operators_utf8 || request_length == 0 || !terminal.screen.has_moves ||
        !one_terminal() || !write_probes(request_length, request)) {
        return;
    }
    terminal.keyboard.reports_due = width_probe_count;
    int columns[width_probe_count] = {};
    const int reports = read_reports(columns);
    for (int i = 0; i < reports; ++i) {
        // Each probe was written from the first column.
        note_width_seen(terminal.widths.measured, width_probes[i], columns[i] - 1);
    }
}

}  // namespace cars::posix
