// mimalloc's own `operator new` aborts when memory runs out. These throw instead, so that the program can say what has
// happened and leave its files in order. Its `operator delete` takes what `malloc` gives.
#ifdef ZOP_USE_MIMALLOC

#include <cstdlib>
#include <new>

namespace {

void* or_throw(void* memory) {
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* operator new(size_t size) { return or_throw(std::malloc(size)); }
void* operator new[](size_t size) { return operator new(size); }

void* operator new(size_t size, std::align_val_t alignment) {
  return or_throw(std::aligned_alloc(static_cast<size_t>(alignment), size));
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }

#endif
