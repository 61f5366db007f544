// The console: clearing the screen and reading single keys, at a terminal or from a script.
//
// Where standard input is a terminal, keys come straight from the keyboard, one at a time, and
// std::cin reads typed answers from the same keyboard queue, through the console's own line
// editor. Otherwise the program is scripted: keys are the next bytes of std::cin's own buffer,
// in the order they were typed.
#pragma once

inline constexpr int key_end = -1;  // no more keys: end of a script, Ctrl-D, a terminal gone

// Chooses the mode from the standard descriptors; at a terminal, also makes sure its settings
// come back whichever way the program ends. Call once, before the first key.
void console_open();
// Flushes what is left and puts the terminal and the standard streams back as they were found.
void console_close();
// Scripted mode whatever the descriptors are, with the screen not yet cleared once.
void console_open_script();

// Where a read found no more input: ends the program, as a failure, if the input could not be
// read rather than ended.
void check_end_of_input();

// Blank screen, cursor top-left; without a screen to clear, a line end between two menus.
void clrscr();
// One key press, not echoed: its first byte (0 to 255), or key_end.
int getch();
// As getch, echoing the key when it is printable.
int getche();
