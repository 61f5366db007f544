// The terminal's own clear sequence, from its terminfo entry. The curses headers behind it define
// macros such as getch and clear, so they stay in screen_posix.cpp and never meet the console.
#pragma once

// Opens the terminfo library and loads the entry that $TERM names for the terminal on fd, once;
// true only if that terminal has a clear sequence. Never writes or exits, whatever $TERM holds.
bool screen_load(int fd);
// Writes the clear sequence through put, one byte a call, with the padding it asks for.
void screen_clear(int (*put)(int));
