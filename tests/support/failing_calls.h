// Makes one system call of the programs started next fail, through a library preloaded into them
// (failing_calls.cpp), for as long as the object lives.
#pragma once

#include <cstdlib>
#include <string>

class failing_call {
public:
    // call: poll, pselect, tcgetpgrp, tcgetattr, tcsetattr or write; after: how many of its calls
    // succeed first; fd: for write, the only descriptor whose writes fail (-1: any).
    failing_call(const char* call, int error, int after = 0, int fd = -1)
    {
        const char* runner = std::getenv("CARS_RUNNER");
        available_ = runner == nullptr || *runner == '\0';
        if (!available_) {
            return;
        }
        setenv("LD_PRELOAD", CARS_FAILING_CALLS, 1);
        setenv("CARS_FAIL_CALL", call, 1);
        setenv("CARS_FAIL_ERRNO", std::to_string(error).c_str(), 1);
        setenv("CARS_FAIL_AFTER", std::to_string(after).c_str(), 1);
        setenv("CARS_FAIL_FD", std::to_string(fd).c_str(), 1);
        // A sanitized program wants its runtime first; the preloaded library only wraps calls.
        const char* asan = std::getenv("ASAN_OPTIONS");
        asan_options_ = asan != nullptr ? asan : "";
        had_asan_options_ = asan != nullptr;
        setenv("ASAN_OPTIONS", (asan_options_ + ":verify_asan_link_order=0").c_str(), 1);
    }
    ~failing_call()
    {
        if (!available_) {
            return;
        }
        for (const char* name : {"LD_PRELOAD", "CARS_FAIL_CALL", "CARS_FAIL_ERRNO",
                                 "CARS_FAIL_AFTER", "CARS_FAIL_FD"}) {
            unsetenv(name);
        }
        if (had_asan_options_) {
            setenv("ASAN_OPTIONS", asan_options_.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }
    failing_call(const failing_call&) = delete;
    failing_call& operator=(const failing_call&) = delete;

    // False under a runner (an emulator, wine), which would preload the library into itself.
    bool available() const { return available_; }

private:
    bool available_ = false;
    bool had_asan_options_ = false;
    std::string asan_options_;
};

inline constexpr const char* no_failing_call_here =
    "a call made to fail needs the program run directly, not through CARS_RUNNER";
