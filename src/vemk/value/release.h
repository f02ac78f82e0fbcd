#pragma once

namespace zop {

/// The next large container that dies on this thread is not taken apart until this is called again. A program that
/// calls it before it reads each input ends without the cost of freeing the last one.
void defer_next_large_release();

}  // namespace zop
