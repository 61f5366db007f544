/*
 * Plays the terminal for a program under test: reads its output, answers its cursor requests and
 * matches expected text against what came. Bytes read go through take, which appends them to
 * seen_, lets the screen model produce the answers and, while the measuring is still looked for,
 * tries to cut it out. The expect calls move matched_ forward through seen_, but only as far as
 * settled() says the bytes can no longer turn out to be measuring. Sending keys reads output too,
 * so seen_ may grow during any send.
 */
#include "pty_driver.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "run_program.h"
#include "text/width_probes.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The standard request for the cursor's position; a terminal answers with the row and column,
// ended by the letter R.
constexpr const char* cursor_request = "\x1b[6n";

// Bytes for a failure message: the first of many, the last of a long screen.
std::string head(const std::string& bytes)
{
    return bytes.size() <= 100 ? testing::PrintToString(bytes)
                               : testing::PrintToString(bytes.substr(0, 100)) + "... (" +
                                     std::to_string(bytes.size()) + " bytes)";
}

std::string tail(const std::string& bytes)
{
    return bytes.size() <= 300 ? testing::PrintToString(bytes)
                               : "..." + testing::PrintToString(bytes.substr(bytes.size() - 300));
}

clock_type::time_point after(int timeout_ms)
{
    return clock_type::now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace

pty_driver::~pty_driver()
{
    // Without a pipe both members hold the same descriptor, which must be closed only once.
    if (output_ >= 0 && output_ != master_) {
        close(output_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

void pty_driver::attach(int master, int output)
{
    master_ = master;
    output_ = output >= 0 ? output : master;
    hung_up_ = false;
}

void pty_driver::close_terminal()
{
    // Reading from the master ends with it, while a separate pipe stays open and readable.
    if (output_ == master_) {
        output_ = -1;
    }
    if (master_ >= 0) {
        close(master_);
    }
    master_ = -1;
}

void pty_driver::close_output()
{
    if (output_ >= 0 && output_ != master_) {
        close(output_);
        output_ = master_;
        // What the pipe left unmatched is passed over, so later matches concern only what the
        // terminal shows; the hang-up noted so far was the pipe's, not the terminal's.
        matched_ = seen_.size();
        hung_up_ = false;
    }
}

testing::AssertionResult pty_driver::send(const std::string& keys, int timeout_ms)
{
    if (master_ < 0) {
        return testing::AssertionFailure() << "keys sent with no terminal: " << head(keys);
    }
    for (std::size_t done = 0; done < keys.size();) {
        pollfd ends[2] = {{master_, POLLOUT, 0}, {output_, POLLIN, 0}};
        // The timeout holds for each wait, not for the whole text: any progress on either end
        // starts it again.
        const int ready = poll(ends, output_ >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return testing::AssertionFailure()
                   << (ready == 0
                           ? "the terminal took no key for " + std::to_string(timeout_ms) + " ms"
                           : std::string("could not wait for the terminal: ") +
                                 std::strerror(errno))
                   << "; sent " << done << " of " << head(keys)
                   << "; the screen so far: " << tail(seen_);
        }
        // Output is taken before more keys are written, since a program stuck writing to a full
        // terminal would read none of them.
        if (output_ >= 0 && (ends[1].revents & (POLLIN | POLLHUP)) != 0) {
            read_some(0);
        }
        if ((ends[0].revents & POLLOUT) != 0) {
            // Written in pieces, with output read in between: 600 bytes go as 256, 256 and 88 if
            // each piece is taken whole. Only what write accepted counts as done.
            const std::size_t chunk = keys.size() - done < 256 ? keys.size() - done : 256;
            const ssize_t n = write(master_, keys.data() + done, chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                return testing::AssertionFailure()
                       << "could not write keys to the terminal: " << std::strerror(errno)
                       << "; sent " << done << " of " << head(keys);
            }
            done += static_cast<std::size_t>(n);
        }
    }
    return testing::AssertionSuccess();
}

bool pty_driver::read_some(int timeout_ms)
{
    // The time is still spent, or a caller looping until its deadline would spin without a pause.
    if (output_ < 0 || hung_up_) {
        (void)poll(nullptr, 0, timeout_ms);  // nothing more can come: only the time passes
        return false;
    }
    const auto deadline = after(timeout_ms);
    for (;;) {
        pollfd program_output{output_, POLLIN, 0};
        // Only the time left is waited for, so interruptions do not lengthen the whole wait.
        const int ready = poll(&program_output, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            hung_up_ = true;  // EIO or the end: the other side is gone
            return false;
        }
        take(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

bool pty_driver::read_until(const std::function<bool()>& done, int timeout_ms)
{
    const auto deadline = after(timeout_ms);
    while (!done()) {
        if (ms_left(deadline) == 0) {
            return false;
        }
        // Waits in slices of at most 5 ms, because done() may depend on something that changes
        // without any output, such as a process's state.
        read_some(ms_left(deadline) < 5 ? ms_left(deadline) : 5);
    }
    return true;
}

bool pty_driver::expect(const std::string& text, int timeout_ms)
{
    const auto deadline = after(timeout_ms);
    for (;;) {
        // Searched again from matched_ after every read: the text may arrive in pieces, and take
        // may have erased bytes and moved matched_.
        const std::size_t at = seen_.find(text, matched_);
        // The whole match must be settled: 5 bytes found at 10 count only once settled() is at
        // least 15, and matched_ then becomes 15.
        if (at != std::string::npos && at + text.size() <= settled()) {
            matched_ = at + text.size();
            return true;
        }
        if (hung_up_ || !read_some(ms_left(deadline))) {
            return false;
        }
    }
}

bool pty_driver::expect_next(const std::string& text, int timeout_ms)
{
    const auto deadline = after(timeout_ms);
    // Nothing is compared until enough settled bytes for the whole text are there; a mismatch then
    // fails at once and leaves matched_ where it was.
    while (settled() < matched_ + text.size()) {
        if (hung_up_ || !read_some(ms_left(deadline))) {
            return false;
        }
    }
    if (seen_.compare(matched_, text.size(), text) != 0) {
        return false;
    }
    matched_ += text.size();
    return true;
}

std::string pty_driver::drain(int quiet_ms)
{
    // Each read starts the quiet time anew, so a program that keeps writing keeps this going.
    while (!hung_up_ && read_some(quiet_ms)) {
    }
    std::string fresh = seen_.substr(matched_);
    matched_ = seen_.size();
    return fresh;
}

void pty_driver::pass_over(const std::string& taken)
{
    // Added without take, so these bytes neither reach the screen model nor count as requests.
    seen_ += taken;
    matched_ = seen_.size();
}

void pty_driver::answer_reports_as(int columns, screen_model::glyph_drawing drawing)
{
    // A fresh model replaces the old one, so output already fed no longer affects the answers.
    answering_ = screen_model(columns, true, 0, drawing);
}

void pty_driver::take(const char* bytes, std::size_t size)
{
    seen_.append(bytes, size);
    // Answered before anything is cut out: the program waits for the answers to its measuring too,
    // though expect never sees those bytes.
    answer_requests(std::string(bytes, size));
    if (skip_measuring_) {
        leave_out_measuring_seen();
    }
}

void pty_driver::answer_requests(const std::string& output)
{
    answering_.feed(output);
    const std::string reports = answering_.take_reports();
    // Each report ends in R, so counting that letter counts the requests, withheld or not.
    for (std::size_t at = reports.find('R'); at != std::string::npos;
         at = reports.find('R', at + 1)) {
        ++requests_;
    }
    if (withhold_) {
        withheld_ += reports;
    } else if (!reports.empty() && output_ == master_) {
        (void)!write(master_, reports.data(), reports.size());
    }
}

// How much of what came is sure not to be the measuring: up to its start while it is under way,
// its first glyph perhaps cut short at the end of what came.
std::size_t pty_driver::settled() const
{
    if (!skip_measuring_) {
        return seen_.size();
    }
    const std::string first = measuring_start();
    const std::size_t start = seen_.find(first, measuring_from_);
    if (start != std::string::npos) {
        return start;
    }
    // Looks for the longest beginning of the measuring that ends what came. With 50 bytes ending
    // in a lone carriage return, 49 are settled; if another byte than the glyph's follows, the
    // next call settles them all.
    for (std::size_t n = first.size() - 1; n > 0; --n) {
        if (seen_.size() >= measuring_from_ + n &&
            seen_.compare(seen_.size() - n, n, first, 0, n) == 0) {
            return seen_.size() - n;
        }
    }
    return seen_.size();
}

std::string pty_driver::measuring_start()
{
    return "\r" + std::string(cars::width_probes[0].glyph);
}

// The measuring begins with its first glyph from the row's start and ends with its last request,
// a carriage return, blanks over what the glyphs drew and a carriage return again. A program whose
// first request comes without it, or that shows its menu first, measured nothing.
void pty_driver::leave_out_measuring_seen()
{
    const std::size_t start = seen_.find(measuring_start(), measuring_from_);
    if (start == std::string::npos) {
        if (seen_.find(cursor_request, measuring_from_) != std::string::npos ||
            seen_.find("1) Add New Car", measuring_from_) != std::string::npos) {
            skip_measuring_ = false;
        }
        return;
    }
    std::size_t end = start;
    // Steps past one request for each probe. If one has yet to come, nothing is changed and the
    // next take starts over.
    for (int i = 0; i < cars::width_probe_count; ++i) {
        end = seen_.find(cursor_request, end);
        if (end == std::string::npos) {
            return;
        }
        end += std::strlen(cursor_request);
    }
    // Then the row's start, the blanks over what the probes drew and the row's start again.
    std::size_t after = end;
    if (after < seen_.size() && seen_[after] == '\r') {
        ++after;
    }
    while (after < seen_.size() && seen_[after] == ' ') {
        ++after;
    }
    if (after == seen_.size()) {
        return;  // more of it may be on its way; something else always follows
    }
    // The row's clearing counts only if blanks stand between the two returns. With end at 40, a
    // return, three blanks and a return, after is 44 and end becomes 45; otherwise what follows
    // the last request stays in seen_.
    if (seen_[after] == '\r' && after > end + 1) {
        end = after + 1;
    }
    measuring_ = seen_.substr(start, end - start);
    measuring_at_ = start;
    seen_.erase(start, end - start);
    // Keeps the match at the same text after the erasure. With 10 to 45 cut out, a match at 50
    // moves to 15, and one at 30, inside the cut, falls back to 10.
    if (matched_ > start) {
        matched_ = matched_ > end ? matched_ - (end - start) : start;
    }
    // Cut out once only; later output of the same form stays in seen_.
    skip_measuring_ = false;
}
