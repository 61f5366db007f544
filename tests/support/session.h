// Whole sessions from a script, in-process; through the built program, see run_program.h.
#pragma once

#include <string>

#include "fleet/fleet.h"

// The menu as written before each selection key.
std::string menu();

// Runs the menu loop in this process on script as standard input; returns what it wrote.
std::string run_in_process(const std::string& script, cazhans* azh = nullptr);
