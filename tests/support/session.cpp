#include "session.h"

#include <sstream>

#include "in_process.h"

std::string menu()
{
    return "1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
           "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:";
}

std::string run_in_process(const std::string& script, cazhans* azh)
{
    std::istringstream in(script);
    std::ostringstream out;
    cazhans local;
    run_session(*in.rdbuf(), *out.rdbuf(), azh != nullptr ? *azh : local);
    return out.str();
}
