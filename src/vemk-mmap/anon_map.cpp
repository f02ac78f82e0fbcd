/*
 * Hands out page mappings with an aligned start and holds at most one released mapping in a slot
 * shared by all threads. A mapping enters the slot when its owner is destroyed and leaves it for a
 * request of fitting size; both happen under the lock, while mapping and unmapping pages do not.
 */
#include "vemk-mmap/anon_map.h"

#include <mutex>

#include "platform/arithmetic.h"
#include "platform/pages.h"

namespace zop {
namespace {

constexpr size_t MAX_KEPT_LENGTH = 128 * MIB;

struct Cache {
  std::mutex mutex;
  Mapping kept;
};

// Never destroyed, since values with static lifetimes may release their mappings at exit.
Cache& cache() {
  static Cache* const instance = new Cache;
  return *instance;
}

size_t length_for(size_t size) { return saturating_add(size, HUGE_PAGE_BYTES); }

}  // namespace

Mapping::~Mapping() {
  if (base_) unmap_pages(base_, length_);
}

AnonMap::AnonMap(Mapping mapping, size_t size, bool fresh) : mapping_(std::move(mapping)), fresh_(fresh) {
  // With 2 MiB pages, a base at 3 MiB skips 1 MiB, which the extra page in the length covers.
  const size_t to_boundary = -reinterpret_cast<uintptr_t>(mapping_.base()) % HUGE_PAGE_BYTES;
  data_ = {mapping_.base() + to_boundary, size};
}

AnonMap::~AnonMap() {
  if (!mapping_.base() || mapping_.length() > MAX_KEPT_LENGTH) return;
  // The mapping that this displaces is unmapped with the member, outside the lock.
  const std::lock_guard lock(cache().mutex);
  std::swap(cache().kept, mapping_);
}

std::optional<AnonMap> map_anon(size_t size) {
  uint8_t* base = map_pages(length_for(size));
  if (!base) return std::nullopt;
  return AnonMap(Mapping(base, length_for(size)), size, true);
}

std::optional<AnonMap> take_anon_map(size_t size) {
  const size_t needed = length_for(size);
  std::unique_lock lock(cache().mutex);
  const size_t length = cache().kept.length();
  // A kept mapping of 20 MiB serves a need of 10 MiB, but not one of 9.
  Mapping mapping = needed <= length && length <= 2 * needed ? std::move(cache().kept) : Mapping();
  lock.unlock();
  if (!mapping.base()) return map_anon(size);
  return AnonMap(std::move(mapping), size, false);
}

}  // namespace zop
