// The console: clearing the screen and reading single keys, at a terminal or from a script.
//
// At a terminal (standard input and output both terminals) keys come straight from the keyboard,
// one at a time, apart from the line input that std::cin buffers. Otherwise the program is
// scripted: keys are the next bytes of std::cin's own buffer, in the order they were typed.
#pragma once

inline constexpr int key_end = -1;  // no more keys: end of a script, Ctrl-D, a terminal gone

// Chooses the mode from the standard descriptors; at a terminal, also makes sure its settings
// come back whichever way the program ends. Call once, before the first key.
void console_open();
// Scripted mode whatever the descriptors are, with the screen not yet cleared once.
void console_open_script();

// Blank screen, cursor top-left; in scripted mode a line end between two menus instead.
void clrscr();
// One key press, not echoed: its first byte (0 to 255), or key_end.
int getch();
// As getch, echoing the key when it is printable.
int getche();
