#pragma once

namespace zop {

class Value;

/// Frees what waited since the last call. Then the next large container that dies on this thread is not taken apart
/// until this is called again. A program that calls it before it reads each input ends without the cost of freeing
/// the last one.
void defer_next_large_release();

/// The same for the container that `input` holds, of any size, when it dies before the next call of
/// `defer_next_large_release`. Its items often outlive it in the results, and are then never freed one by one either.
void defer_release_of(const Value& input);

}  // namespace zop
