/*
 * Turns entries under /proc into plain values, opening them anew on each call and keeping nothing
 * between calls. The process's state and parent come from one parsed line, its signals and context
 * switches from another file split into names and values, and the remaining readers open what they
 * need themselves. An entry that cannot be opened simply yields no line, which becomes the empty,
 * zero or -1 result. The polling helper at the end turns such momentary readings into a bounded
 * wait.
 */
#include "proc.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace proc {

namespace {

std::string file_of(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// The fields of /proc/PID/stat after the command name, which may hold blanks and parentheses:
// state first, then the parent.
std::string stat_fields(pid_t pid)
{
    if (pid <= 0) {
        return "";
    }
    std::ifstream stat(file_of(pid, "stat"));
    std::string line;
    if (!std::getline(stat, line)) {
        return "";
    }
    // Searched from the end, since the name may itself hold a parenthesis: in "7 (a) b) S 1" the
    // last one stands before " S 1", and stepping over it and the blank leaves "S 1".
    const std::size_t close_paren = line.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= line.size()
               ? ""
               : line.substr(close_paren + 2);
}

// The lines of /proc/PID/status: each name and what follows its colon.
std::vector<std::pair<std::string, std::string>> status_lines(pid_t pid)
{
    std::vector<std::pair<std::string, std::string>> lines;
    if (pid <= 0) {
        return lines;
    }
    std::ifstream status(file_of(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            lines.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        }
    }
    return lines;
}

}  // namespace

char state(pid_t pid)
{
    const std::string fields = stat_fields(pid);
    return fields.empty() ? '\0' : fields[0];
}

pid_t parent(pid_t pid)
{
    std::istringstream fields(stat_fields(pid));
    char state = 0;
    long parent = -1;
    fields >> state >> parent;
    // With no fields both extractions fail, and the stream's state gives -1.
    return fields ? static_cast<pid_t>(parent) : -1;
}

std::vector<pid_t> children(pid_t parent_pid)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Entries such as "self" or "meminfo" are no processes, and std::stol would throw on them.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(name));
        // A process that ended since the listing has parent -1 here, so it matches no real parent.
        if (pid > 0 && parent(pid) == parent_pid) {
            found.push_back(pid);
        }
    }
    return found;
}

std::string command_name(pid_t pid)
{
    if (pid <= 0) {
        return "";
    }
    std::ifstream cmdline(file_of(pid, "cmdline"));
    std::string first;
    // The arguments are separated by null bytes, so reading up to the first gives argv[0] alone.
    std::getline(cmdline, first, '\0');
    return first;
}

std::string wchan(pid_t pid)
{
    if (pid <= 0) {
        return "";
    }
    std::ifstream file(file_of(pid, "wchan"));
    std::string function;
    std::getline(file, function);
    return function == "0" ? "" : function;
}

signal_sets signals(pid_t pid)
{
    signal_sets sets;
    for (const auto& [name, value] : status_lines(pid)) {
        // One mask is the thread's, the other the whole process's, so they are joined. Signal n is
        // bit n - 1: a pending signal 18 reads as 20000 in hexadecimal. Only these lines set read,
        // so a missing file leaves it false.
        if (name == "SigPnd" || name == "ShdPnd") {
            sets.pending |= std::stoull(value, nullptr, 16);
            sets.read = true;
        } else if (name == "SigBlk") {
            sets.blocked = std::stoull(value, nullptr, 16);
        }
    }
    return sets;
}

long long io_count(pid_t pid, const char* name)
{
    if (pid <= 0) {
        return -1;
    }
    std::ifstream io(file_of(pid, "io"));
    const std::string key = std::string(name) + ":";
    for (std::string line; std::getline(io, line);) {
        // The line must begin with the key, colon included: "syscr: 42" leaves " 42", whose blank
        // std::stoll skips.
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(key.size()));
        }
    }
    return -1;
}

unsigned long switches(pid_t pid)
{
    unsigned long total = 0;
    for (const auto& [name, value] : status_lines(pid)) {
        if (name == "voluntary_ctxt_switches" || name == "nonvoluntary_ctxt_switches") {
            total += std::stoul(value);
        }
    }
    return total;
}

std::vector<pid_t> threads(pid_t pid)
{
    std::vector<pid_t> found;
    std::error_code error;
    if (pid <= 0) {
        return found;
    }
    for (const auto& entry : std::filesystem::directory_iterator(file_of(pid, "task"), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// /proc/PID/syscall: the call's number, then its arguments in hexadecimal; "running" while the
// thread runs.
long long call_argument(pid_t thread)
{
    if (thread <= 0) {
        return -1;
    }
    std::ifstream file(file_of(thread, "syscall"));
    long long number = -1;
    std::string first;
    // The number is read only to get past it: "0 0x3 ..." gives 3. The word "running" is no
    // number, so the extraction fails and the result is -1.
    if (!(file >> number >> first)) {
        return -1;
    }
    return static_cast<long long>(std::stoull(first, nullptr, 16));
}

bool is_pipe(pid_t pid, long long fd, ino_t inode)
{
    struct stat target {};
    // stat follows the descriptor's link to the open file itself. The type is checked beside the
    // inode, whose number is unique only within one file system.
    return pid > 0 && fd >= 0 &&
           stat(file_of(pid, ("fd/" + std::to_string(fd)).c_str()).c_str(), &target) == 0 &&
           S_ISFIFO(target.st_mode) && target.st_ino == inode;
}

bool holds_within(int timeout_ms, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Asked before the clock is looked at, so a timeout of 0 still gets one try, and a longer
        // wait gets a last one after its final sleep.
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        usleep(2000);
    }
}

}  // namespace proc
