// Signals and job control at a terminal. Each handler runs with every other signal blocked:
// those that end a process put the settings found back and end it by the same signal; SIGTSTP
// puts them back and stops. SIGCONT is held back except while a key is awaited, so that a resume
// is never missed and is seen where the program can act on it. A signal ignored at start stays
// ignored.
//
// A program in the background never reads the keyboard and never changes the terminal's
// settings: when it wants a key there, it stops itself as the system stops a background reader,
// so that every shell lists it as stopped and continues it at fg.
#include <cerrno>
#include <csignal>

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

// A handler has no one to report a failure to, so results are dropped on purpose.
extern "C" {

// Puts the terminal back, then dies of the same signal, so that the shell sees the usual status.
static void restore_and_die(int sig)
{
    put_back_found_mode();
    take_default_action(sig);
}

// Ctrl-Z: the settings found for the shell while stopped.
static void restore_and_stop(int sig)
{
    const int saved_errno = errno;
    put_back_found_mode();
    take_default_action(sig);  // stops here until SIGCONT
    catch_signal(sig, restore_and_stop);
    if (!continue_pending()) {
        terminal.jobs.resumed =
            1;  // no stop came (an orphaned process group): a resume all the same
    }
    errno = saved_errno;
}

static void note_continue([[maybe_unused]] int sig)
{
    terminal.jobs.resumed = 1;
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
    sigprocmask(SIG_BLOCK, &held, &terminal.jobs.waiting_mask);
    sigdelset(&terminal.jobs.waiting_mask, SIGCONT);
    for (const int sig : ending_signals) {
        guard_signal(sig, restore_and_die);
    }
    guard_signal(SIGTSTP, restore_and_stop);
    guard_signal(SIGWINCH, note_resize);
    catch_signal(SIGCONT, note_continue);
}

bool stop_until_continued()
{
    // A SIGCONT held back already is a resume of its own; dropped, so that the one that ends this
    // stop can be told from it.
    if (continue_pending()) {
        forget_pending_continue();
        terminal.jobs.resumed = 1;
    }
    (void)kill(0, SIGTTIN);
    return continue_pending();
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
