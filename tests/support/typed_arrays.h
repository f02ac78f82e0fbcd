#pragma once

#include <initializer_list>

#include "vemk/value/ndarray.h"

namespace zop {

/// A typed array of `elements`, which are given in storage order.
template <class T>
Value typed_array(ElementType type, Dims dims, std::initializer_list<T> elements, NdLayout layout = {}) {
  ByteBuffer bytes;
  for (const T element : elements) bytes.append_le(element);
  return value_from_ndarray(ndarray_new_checked(type, std::move(dims), std::move(bytes), layout).value());
}

}  // namespace zop
