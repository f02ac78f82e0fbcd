// The natives, one table for each family. A new family is declared here and listed in table.cpp.
#pragma once

#include <string_view>

#include "zop-core/eval/native.h"

namespace zop {

NativeTable collection_natives();
NativeTable control_natives();
NativeTable event_natives();
NativeTable extension_natives();
NativeTable generator_natives();
NativeTable io_natives();
NativeTable jsonpath_natives();
NativeTable math_natives();
NativeTable path_natives();
NativeTable regex_natives();
NativeTable search_natives();
NativeTable sorting_natives();
NativeTable string_natives();
NativeTable time_natives();
NativeTable typed_array_natives();

/// Null when there is no such native.
const Native* lookup_builtin(std::string_view name, size_t arity);

}  // namespace zop
