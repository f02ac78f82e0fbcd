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

/// The exit status of a program whose mapped input file was cut short by another program.
inline constexpr int CUT_FILE_STATUS = 2;

/// Maps the first `size` bytes of a file as a private copy that may be written, with its pages loaded; null when
/// the kernel refuses. The bytes are those of the page cache, so nothing needs clearing or copying.
uint8_t* map_file_pages(int descriptor, size_t size);

void unmap_pages(uint8_t* pages, size_t size);

/// Puts the heap on huge pages as well. Page faults cost a reader more than parsing does.
void use_huge_pages_for_heap();

}  // namespace zop
