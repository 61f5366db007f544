// Whole sessions from a script: in-process, or through the built binary and a pipe.
#pragma once

#include <string>

#include "fleet/fleet.h"

// The menu as written before each selection key.
std::string menu();

// Runs the menu loop in this process on script as standard input; returns what it wrote.
std::string run_in_process(const std::string& script, cazhans* azh = nullptr);

struct binary_run {
    std::string out;
    int status = -1;  // the wait status
};

// Runs the built program with script as its standard input, standard output into a pipe.
binary_run run_binary(const std::string& script);
