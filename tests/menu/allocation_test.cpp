// The program allocates nothing on the heap however long a session runs: every operator new in
// this test binary is counted, through the replaceable global allocation functions that any
// C++ implementation lets a program supply. malloc itself cannot be replaced portably; that the
// program's own code calls no C allocation function is checked on its object code instead.
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "in_process.h"

namespace {
bool counting = false;
std::size_t allocations = 0;

void count_one()
{
    if (counting) {
        ++allocations;
    }
}

// Rounded up to a whole number of alignments, as aligned_alloc wants.
std::size_t aligned_size(std::size_t size, std::size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}
}  // namespace

// The array and nothrow forms call these, as the standard says they do unless replaced
// themselves.
void* operator new(std::size_t size)
{
    count_one();
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    count_one();
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, aligned_size(size != 0 ? size : 1, align))) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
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
        const std::string number = std::to_string(i);
        const std::string id = "C" + number;
        script += "1" + id + " Van 0x1F Red 010\n3" + id + "\n5" + id + "\n6" + id + "\n";
    }
    script += "2C7\nD7 Truck 5 Blue 6\n1Z abc\nk1" + std::string(5000, 'w') + "\nk3" +
              std::string(5000, 'w') + "\n9k4" + std::string(100, 'k');
    return script + "x";
}

// Called by name, not through new-expressions or std::allocator: those an optimiser may merge
// or leave out, these it must make.
TEST(Allocation, TheCounterSeesAllocations)
{
    constexpr std::align_val_t wide{2 * alignof(std::max_align_t)};
    allocations = 0;
    counting = true;
    void* single = ::operator new(16);
    void* array = ::operator new[](16);
    void* nothrow = ::operator new(16, std::nothrow);
    void* aligned = ::operator new(16, wide);
    counting = false;
    ::operator delete(aligned, wide);
    ::operator delete(nothrow);
    ::operator delete[](array);
    ::operator delete(single);
    EXPECT_EQ(allocations, 4U);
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
