// The program allocates nothing on the heap however long a session runs: every allocation in
// this test binary is counted, by malloc and its family and by operator new.
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "in_process.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

namespace {
bool counting = false;
std::size_t allocations = 0;

void count_one()
{
    if (counting) {
        ++allocations;
    }
}
}  // namespace

extern "C" void* malloc(std::size_t size)
{
    count_one();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    count_one();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size)
{
    count_one();
    return __libc_realloc(p, size);
}

extern "C" void free(void* p)
{
    __libc_free(p);
}

void* operator new(std::size_t size)
{
    count_one();
    if (void* p = __libc_malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    __libc_free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}

namespace {

// Allocations made while a whole session runs on script.
std::size_t allocations_in_session(const std::string& script)
{
    script_buffer in(script.data(), script.size());
    screen_buffer out;
    cazhans azh;
    allocations = 0;
    counting = true;
    run_session(in, out, azh);
    counting = false;
    return allocations;
}

std::string long_session()
{
    std::string script;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "C" + std::to_string(i);
        script += "1" + id + " Van 0x1F Red 010\n3" + id + "\n5" + id + "\n6" + id + "\n";
    }
    script += "2C7\nD7 Truck 5 Blue 6\n1Z abc\nk1" + std::string(5000, 'w') + "\nk3" +
              std::string(5000, 'w') + "\n9k4" + std::string(100, 'k');
    return script + "x";
}

TEST(Allocation, TheCounterSeesAllocations)
{
    allocations = 0;
    counting = true;
    std::string grown(1000, 'x');
    void* block = std::malloc(16);
    counting = false;
    std::free(block);
    EXPECT_EQ(grown.size(), 1000U);
    EXPECT_EQ(allocations, 2U);
}

TEST(Allocation, ALongSessionAllocatesNoMoreThanAnEmptyOne)
{
    const std::string warm_up = long_session();
    const std::string empty = "x";
    const std::string busy = long_session();
    allocations_in_session(warm_up);  // anything the library sets up once, on first use
    const std::size_t in_empty = allocations_in_session(empty);
    const std::size_t in_busy = allocations_in_session(busy);
    std::cout << "allocations: empty session " << in_empty << ", session of " << busy.size()
              << " bytes " << in_busy << std::endl;
    EXPECT_EQ(in_busy, in_empty);
    EXPECT_EQ(in_empty, 0U);
}

}  // namespace
