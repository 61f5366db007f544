// What /proc tells of a process, read in one place: its state, its parent and children, the
// kernel function it sleeps in, its signals, its input and output calls, its context switches,
// its threads and the call each sleeps in. Every reader gives a value that says "gone" once the
// process is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

// 'R', 'S', 'T', 'Z' and so on; 0 once gone.
char state(pid_t pid);
// -1 once gone.
pid_t parent(pid_t pid);
std::vector<pid_t> children(pid_t parent);
// argv[0]; empty once gone.
std::string command_name(pid_t pid);
// The kernel function the process sleeps in (the host's, the same under an emulator); empty
// while it runs, and once it is gone.
std::string wchan(pid_t pid);

struct signal_sets {
    bool read = false;               // false once gone
    unsigned long long pending = 0;  // sent and not yet taken, by the thread or the process
    unsigned long long blocked = 0;
};
signal_sets signals(pid_t pid);

// A count of /proc/PID/io ("syscr": read calls, "syscw": write calls); -1 once gone.
long long io_count(pid_t pid, const char* name);
// Voluntary and involuntary context switches so far: a process that ran since has more.
unsigned long switches(pid_t pid);

// The threads of a process; each reads as a process does, by its own id, with the readers above.
std::vector<pid_t> threads(pid_t pid);
// The first argument of the system call the thread sleeps in (for a read, its descriptor); -1
// while it runs, and once it is gone.
long long call_argument(pid_t thread);
// Whether the process's descriptor fd is the pipe of that inode.
bool is_pipe(pid_t pid, long long fd, ino_t inode);

// Whether done() holds within timeout_ms, looked at every 2 ms.
bool holds_within(int timeout_ms, const std::function<bool()>& done);

}  // namespace proc
