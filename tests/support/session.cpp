/*
 * Feeds a script through the menu loop with string buffers, on the caller's cazhans or a temporary
 * empty-handed one.
 */
#include "session.h"
#include "cases.h"

#include <sstream>

#include "in_process.h"

std::string menu()
{
    return menu_text;
}

std::string run_in_process(const std::string& script, cazhans* azh)
{
    std::istringstream in(script);
    std::ostringstream out;
    cazhans local;
    run_session(*in.rdbuf(), *out.rdbuf(), azh != nullptr ? *azh : local);
    return out.str();
}
