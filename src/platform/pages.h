// Zero-filled memory straight from the kernel. A page costs nothing until it is touched.
#pragma once

#include "platform/bytes.h"

namespace zop {

inline constexpr size_t PAGE_BYTES = 4 * KIB;
inline constexpr size_t HUGE_PAGE_BYTES = 2 * MIB;

/// Buffers of this size or more are mapped rather than taken from the heap.
inline constexpr size_t LARGE_BUFFER_BYTES = 4 * MIB;

/// Maps `size` bytes, on huge pages where the kernel has them; null when it refuses.
uint8_t* map_pages(size_t size);

/// Resizes a mapping without copying it; null, with the mapping intact, when the kernel refuses.
uint8_t* remap_pages(uint8_t* pages, size_t size, size_t new_size);

/// Maps the first `size` bytes of a file as pages that may only be read, which do not count against the memory that
/// the system promises; null when the kernel refuses. The bytes are those of the page cache, so nothing needs clearing
/// or copying, and a page is read from the file only when it is first touched, or when `load_pages` asks for it.
/// Another program may cut the file short while it is mapped: the pages beyond its new end then read as zeros, where
/// they would end the program, and `file_pages_were_cut` tells of it.
uint8_t* map_file_pages(int descriptor, size_t size);

/// Whether a page of the mapping at `pages` was found beyond the end of its file, and replaced by zeros.
bool file_pages_were_cut(const uint8_t* pages);

void unmap_file_pages(uint8_t* pages, size_t size);

/// Below this, loading pages ahead costs more than the faults that it saves.
inline constexpr size_t MIN_LOADED_BYTES = 1 * MIB;

/// Loads the pages under `bytes` in one step, which costs far less than a fault for each of them, for a reader that is
/// about to go through all of them. Only a hint: nothing is reported.
void load_pages(Bytes bytes);

/// Gives back the pages that lie wholly within `bytes` of an anonymous mapping, whose contents are no longer needed:
/// touched again, each reads as zeros.
void give_back_pages(Bytes bytes);

void unmap_pages(uint8_t* pages, size_t size);

/// Whether `size` bytes are more than this machine has, in memory and swap together. An allocation of that many fails
/// for its size, where one of fewer fails because memory is short.
bool exceeds_machine_memory(uint64_t size);

/// Puts the heap on huge pages as well. Page faults cost a reader more than parsing does.
void use_huge_pages_for_heap();

}  // namespace zop
