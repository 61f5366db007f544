// What the keys fuzzer checks after every drawing of the line editor: the controls in the echo,
// and on a model of the terminal, the screen showing the answer with the cursor where the next
// glyph goes. Built without the fuzzer's coverage, so that the fuzzer is led by the editor's
// paths and not by the checks'.
#pragma once

#include <cstddef>
#include <optional>

#include "screen_model.h"
#include "text/controls.h"
#include "text/line_editor.h"

namespace keys_fuzz {

[[noreturn]] void broken(const char* what);

// With KEYS_FUZZER_TRACE set, every key and every write of the echo goes to stderr, for a
// finding.
void trace(const char* what, const char* bytes, std::size_t size);

// The terminal an input chose, as far as the checks need it.
struct terminal_shape {
    int columns;
    int rows;    // 0: not known, a window without end
    bool moves;  // the editor has cursor moves
    bool wraps_late;
    screen_model::glyph_drawing drawing;
};

// The prompt's first start_column characters stand before the answer.
inline constexpr char prompt_text[] =
    "Price : Price : Price : Price : Price : Price : Price : Price : "
    "Price : Price : Price : Price : Price : Price : Price : Price : ";
static_assert(sizeof prompt_text > 120);

// Where an echo goes: the scan of its controls over every write of the input, so that a
// character split between two writes is one, and the screen it shows on.
struct echo_check {
    cars::control_scan scan;
    std::size_t drawing_controls = 0;  // BS and LF of the drawing
    std::size_t move_controls = 0;     // the control bytes the cursor moves wrote
    screen_model* screen = nullptr;
};

// The echo target's write.
void check_echo(void* context, const char* bytes, std::size_t size);

// Once a drawing is written, every control in the echo is the drawing's own, and no character is
// left begun for the next drawing to end.
void check_controls(const echo_check& check);

// Room for the prompt and an answer as shown, every byte of it shown by a code.
inline constexpr std::size_t shown_room =
    sizeof prompt_text + cars::line_limit * cars::glyph_form_size;

// The drawing a screen is compared with, kept from one check to the next of an answer: fed on
// where the answer as shown only grew at its end, as it does while one types there.
struct expected_screen {
    std::optional<screen_model> drawn;
    char fed[shown_room];  // the prompt and the answer as shown that it was fed
    std::size_t fed_length;
    // The answer last found on the screen, its cursor and its state, and what the screen had
    // been fed then: with neither changed, the screen needs no new look.
    char text[cars::line_limit];
    std::size_t length;
    std::size_t cursor;
    cars::line_state state;
    int start_column;
    std::size_t screen_bytes;
};

// A new answer: nothing drawn yet.
void forget_expected(expected_screen& expected);

// What the screen must show after a drawing.
void check_screen(const cars::line_editor& editor, const screen_model& live,
                  const terminal_shape& t, expected_screen& expected);

}  // namespace keys_fuzz
