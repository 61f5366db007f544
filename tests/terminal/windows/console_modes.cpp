// For the console leg: runs the program named by CARS_CHECKED on this process's console, and
// tells once it ended how it ended and whether it left the console's modes and code pages as it
// found them. Ctrl-C and Ctrl-Break end the program checked, not this one.
#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace {

struct console_modes {
    DWORD input;
    DWORD output;
    UINT input_code_page;
    UINT output_code_page;
};

console_modes modes_now()
{
    console_modes modes{};
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &modes.input);
    GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &modes.output);
    modes.input_code_page = GetConsoleCP();
    modes.output_code_page = GetConsoleOutputCP();
    return modes;
}

BOOL WINAPI keep_running(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

void tell(const char* when, const console_modes& modes)
{
    std::printf("%s: input mode %lx, output mode %lx, code pages %u and %u\n", when,
                static_cast<unsigned long>(modes.input), static_cast<unsigned long>(modes.output),
                modes.input_code_page, modes.output_code_page);
}

}  // namespace

int main()
{
    const char* checked = std::getenv("CARS_CHECKED");
    if (checked == nullptr) {
        std::fputs("console_modes: CARS_CHECKED names no program\n", stderr);
        return 2;
    }
    SetConsoleCtrlHandler(keep_running, TRUE);
    const console_modes before = modes_now();
    char command[MAX_PATH + 3];
    std::snprintf(command, sizeof command, "\"%s\"", checked);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        std::fprintf(stderr, "console_modes: cannot start %s: error %lu\n", checked,
                     static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    const console_modes after = modes_now();
    std::printf("\nended with status %lx\n", static_cast<unsigned long>(status));
    tell("before", before);
    tell("after", after);
    std::fflush(stdout);
    return 0;
}
