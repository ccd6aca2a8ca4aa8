// SPDX-License-Identifier: GPL-2.0-or-later
// Counts the C++ allocations of a test binary, for the promise that
// decoding and vendor lookups allocate nothing. Include in one source file
// of the binary only: it replaces the global operator new.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

inline std::size_t allocation_count = 0;

void *operator new(std::size_t size)
{
    ++allocation_count;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}
