// Finding and reading the files of modules.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "zop-core/compile/program.h"
#include "zop-core/syntax/tree.h"

namespace zop {

/// `path` itself if it is absolute, else `path` below `directory`.
std::string join_path(std::string_view directory, std::string_view path);

/// The first file among D/a/b.EXT, D/a/b/b.EXT and D/a/b/zop/main.EXT, for the name "a/b" and each directory D in turn.
std::optional<std::string> find_module_file(std::span<const std::string> directories, std::string_view name,
                                            std::string_view extension);

CompileResult<Program> parse_module_file(const std::string& path);

}  // namespace zop
