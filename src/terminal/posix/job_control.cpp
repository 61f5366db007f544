// Signals and job control at a terminal. Each handler runs with every other signal blocked:
// those that end a process put the settings found back and end it by the same signal; SIGTSTP
// takes the cursor past the answer, puts them back and stops. SIGCONT and SIGTSTP are held back
// except while a key is awaited and while the program stops itself: a resume is never missed and
// is seen where the program can act on it, and a Ctrl-Z stops the program only where the screen
// is whole, never inside a drawing (the screen shown anew after a resume, which a run of stops
// and continues would otherwise cut short) or a change of the terminal's settings. A signal
// ignored at start stays ignored.
//
// A program in the background never reads the keyboard and never changes the terminal's
// settings: when it wants a key there, it stops itself as the system stops a background reader,
// so that every shell lists it as stopped and continues it at fg.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "terminal/posix/posix_terminal.h"

namespace cars::posix {

namespace {

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);  // no stop can land inside a handler
    action.sa_flags = 0;          // a wait interrupted returns, so a resume is seen at once
    sigaction(sig, &action, nullptr);
}

// SIG_DFL or SIG_IGN.
void set_disposition(int sig, void (*disposition)(int))
{
    struct sigaction action {};
    action.sa_handler = disposition;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Raises sig with its default action and lets it through at once, inside the handler.
void take_default_action(int sig)
{
    set_disposition(sig, SIG_DFL);
    (void)raise(sig);
    // raise returns: sig stays blocked while its handler runs.
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

bool continue_pending()
{
    sigset_t pending{};
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGCONT) == 1;
}

// In the Ctrl-Z handler: the console's text, where the program holds the screen and the terminal
// takes it at once. Never waited for: a terminal whose output is held (Ctrl-S) would otherwise
// keep the program from stopping.
void write_stop_text()
{
    const job_state& jobs = terminal.jobs;
    const auto current = static_cast<std::size_t>(jobs.at_stop_current);
    std::atomic_signal_fence(std::memory_order_acquire);
    pollfd screen{STDOUT_FILENO, POLLOUT, 0};
    if (jobs.at_stop_length[current] == 0 || tcgetpgrp(STDIN_FILENO) != terminal.mode.group ||
        poll(&screen, 1, 0) != 1 || (screen.revents & POLLOUT) == 0) {
        return;
    }
    (void)!write(STDOUT_FILENO, jobs.at_stop[current], jobs.at_stop_length[current]);
}

// A handler has no one to report a failure to, so results are dropped on purpose.
extern "C" {

// Puts the terminal back, then dies of the same signal, so that the shell sees the usual status.
static void restore_and_die(int sig)
{
    put_back_found_mode();
    take_default_action(sig);
}

// Ctrl-Z: the cursor on a line of its own and the settings found, for the shell while stopped.
// The settings are the program's to set again whatever came of the stop (in an orphaned
// process group, none): a resume all the same.
static void restore_and_stop(int sig)
{
    const int saved_errno = errno;
    write_stop_text();
    put_back_found_mode();
    take_default_action(sig);  // stops here until SIGCONT
    catch_signal(sig, restore_and_stop);
    terminal.jobs.resumed = 1;
    errno = saved_errno;
}

static void note_continue([[maybe_unused]] int sig)
{
    terminal.jobs.resumed = 1;
    terminal.jobs.continues = terminal.jobs.continues + 1;
}

static void note_resize([[maybe_unused]] int sig)
{
    terminal.jobs.resized = 1;
}

}  // extern "C"

// A SIGCONT held back is dropped by ignoring it for a moment.
void forget_pending_continue()
{
    set_disposition(SIGCONT, SIG_IGN);
    catch_signal(SIGCONT, note_continue);
}

void guard_signal(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        catch_signal(sig, handler);
    }
}

// Every signal whose default action ends the process.
constexpr int ending_signals[] = {SIGINT,  SIGQUIT,   SIGTERM, SIGHUP,  SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV,
                                  SIGBUS,  SIGFPE,    SIGILL,  SIGSYS,  SIGTRAP};

}  // namespace

void guard_signals()
{
    sigset_t held{};
    sigemptyset(&held);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGTSTP);
    job_state& jobs = terminal.jobs;
    // The mask found, less SIGCONT: a SIGTSTP inherited blocked stays blocked in the waits too.
    sigprocmask(SIG_BLOCK, &held, &jobs.waiting_mask);
    sigdelset(&jobs.waiting_mask, SIGCONT);
    jobs.stopping_mask = jobs.waiting_mask;
    sigdelset(&jobs.stopping_mask, SIGTTIN);  // inherited blocked, it could stop nothing
    for (const int sig : ending_signals) {
        guard_signal(sig, restore_and_die);
    }
    guard_signal(SIGTSTP, restore_and_stop);
    guard_signal(SIGWINCH, note_resize);
    catch_signal(SIGCONT, note_continue);
}

// Whoever ignored SIGTTIN (a terminal multiplexer's pane, a shell's trap) meant that reads in the
// background should fail rather than stop; this stop is the program's own, so it takes the
// default action for it. The system still drops it where the process group is orphaned.
bool stop_until_continued()
{
    job_state& jobs = terminal.jobs;
    sigset_t held{};
    // A SIGCONT held back is taken here, before the count: a resume of its own, not this one's.
    sigprocmask(SIG_SETMASK, &jobs.stopping_mask, &held);
    const std::sig_atomic_t continues_before = jobs.continues;
    struct sigaction stop {};
    struct sigaction inherited {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTTIN, &stop, &inherited);
    (void)kill(0, SIGTTIN);  // taken before kill returns: stopped here until SIGCONT
    sigaction(SIGTTIN, &inherited, nullptr);
    sigprocmask(SIG_SETMASK, &held, nullptr);
    return jobs.continues != continues_before;
}

void keep_stop_text(const char* text, std::size_t size)
{
    job_state& jobs = terminal.jobs;
    const std::size_t next = jobs.at_stop_current == 0 ? 1 : 0;
    const std::size_t kept = size < stop_text_room ? size : stop_text_room;
    if (kept > 0) {
        std::memcpy(jobs.at_stop[next], text, kept);
    }
    jobs.at_stop_length[next] = kept;
    std::atomic_signal_fence(std::memory_order_release);  // the copy whole before it is handed over
    jobs.at_stop_current = static_cast<std::sig_atomic_t>(next);
}

void forget_resume()
{
    terminal.jobs.resumed = 0;
    if (continue_pending()) {
        forget_pending_continue();  // the same resume, not one more
    }
}

bool take_resume()
{
    if (terminal.jobs.resumed == 0) {
        return false;
    }
    forget_resume();
    return true;
}

bool take_resize()
{
    if (terminal.jobs.resized == 0) {
        return false;
    }
    terminal.jobs.resized = 0;
    return true;
}

}  // namespace cars::posix
