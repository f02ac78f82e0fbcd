/*
 * Turns module names into paths and files into parsed programs. link.cpp first picks a file with
 * find_module_file, then gives the path of a filter module to parse_module_file.
 */
#include "zop-core/compile/module_files.h"

#include "platform/files.h"
#include "platform/utf8.h"
#include "zop-core/syntax/parse.h"

namespace zop {

std::string join_path(std::string_view directory, std::string_view path) {
  // An empty directory adds no slash, which would otherwise turn a relative path into an absolute
  // one.
  if (directory.empty() || path.starts_with('/')) return std::string(path);
  return fmt::format("{}{}{}", directory, directory.ends_with('/') ? "" : "/", path);
}

std::optional<std::string> find_module_file(std::span<const std::string> directories, std::string_view name,
                                            std::string_view extension) {
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is the last
  // segment.
  const std::string_view last_segment = name.substr(name.rfind('/') + 1);
  for (const std::string& directory : directories) {
    const std::string folder = join_path(directory, name);
    for (const std::string& stem : {folder, join_path(folder, last_segment), join_path(folder, "zop/main")}) {
      if (std::string path = fmt::format("{}.{}", stem, extension); names_a_file(path)) return path;
    }
  }
  return std::nullopt;
}

// The messages do not name the file; compile_module puts the path in front of them. The encoding
// is checked before the text reaches the parser.
CompileResult<Program> parse_module_file(const std::string& path) {
  const IoResult<ByteBuffer> content = read_file(path);
  if (!content) return std::unexpected(content.error().text());
  if (!is_valid_utf8(content->text())) return std::unexpected("stream did not contain valid UTF-8");
  SyntaxResult<Program> program = parse_program(content->text());
  if (!program) return std::unexpected(program.error().text());
  return std::move(*program);
}

}  // namespace zop
