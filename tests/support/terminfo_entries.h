// Terminal types of the tests' own: terminfo entries compiled with tic into a directory that
// TERMINFO names while they are in use, so that the program and tput find them (and the system's
// entries after them), and what tput writes for them at a pseudo-terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Variables of the environment the program is started with, set (or unset, for nullptr) while
// this lives: the tests' own environment is what the program inherits.
class scoped_environment {
public:
    scoped_environment(const char* name, const char* value);
    ~scoped_environment();
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

private:
    std::string name_;
    std::optional<std::string> before_;
};

class terminfo_entries {
public:
    // source: entries in terminfo's source format, as tic takes them.
    explicit terminfo_entries(const std::string& source);
    ~terminfo_entries();
    terminfo_entries(const terminfo_entries&) = delete;
    terminfo_entries& operator=(const terminfo_entries&) = delete;

    // False where tic cannot be run or refused the source: why is in error().
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::string directory_;
    std::string error_;
    std::optional<scoped_environment> terminfo_;
};

// What tput with these arguments wrote to a fresh pseudo-terminal, and its wait status (-1 where
// it could not be run or waited for).
struct tput_run {
    std::string out;
    int status = -1;
};
tput_run run_tput(const std::vector<std::string>& arguments);

// What `tput -T term arguments...` writes to a fresh pseudo-terminal (padding and all, as the
// terminal's speed asks for); nothing where tput cannot be run or fails.
std::optional<std::string> tput_output(const char* term, const std::vector<std::string>& arguments);
