#include "zop-core/re/regex.h"

#include <fmt/core.h>

#include "platform/bytes.h"
#include "zop-core/re/ascii_stand_ins.h"
#include "zop-core/re/backtrack.h"
#include "zop-core/re/re2_program.h"
#include "zop-core/re/thread_list.h"

namespace zop {
namespace {

constexpr size_t MAX_COMPILED_SIZE = 10 * MIB;
/// Larger programs are not offered to RE2, which would spend long on them only to refuse.
constexpr size_t MAX_RE2_INSTRUCTIONS = 100'000;

class LinearEngine final : public Regex::Engine {
 public:
  LinearEngine(re::SyntaxTree tree, re::ThreadList threads) : tree_(std::move(tree)), threads_(std::move(threads)) {}

  RegexResult<bool> search(Subject subject, size_t start, GroupSpans groups) override {
    // Which match is found must not depend on which machine suits the subject.
    if (groups.empty() || !threads_.program().has_empty_loop) {
      if (const auto& re2 = re2_program(subject.is_ascii)) return re2->search(subject.text, start, groups);
    }
    // Stand-ins shift the bytes, so they serve only where no span is wanted.
    if (groups.empty() && !subject.is_ascii) {
      if (const auto& re2 = re2_program(true)) {
        if (!stand_ins_) stand_ins_.emplace(tree_, threads_.classes());
        if (const std::optional<std::string_view> text = stand_ins_->translate(subject.text, start)) {
          return re2->search(*text, start, {});
        }
      }
    }
    return threads_.search(subject.text, start, groups);
  }

 private:
  struct Re2Form {
    bool tried = false;
    std::optional<re::Re2Program> program;
  };

  const std::optional<re::Re2Program>& re2_program(bool ascii_only) {
    Re2Form& form = ascii_only ? ascii_form_ : full_form_;
    if (!std::exchange(form.tried, true) && threads_.program().instructions.size() <= MAX_RE2_INSTRUCTIONS) {
      form.program = re::Re2Program::compile(tree_, threads_.classes(), ascii_only);
    }
    return form.program;
  }

  re::SyntaxTree tree_;
  re::ThreadList threads_;
  Re2Form ascii_form_;
  Re2Form full_form_;
  std::optional<re::AsciiStandIns> stand_ins_;
};

class BacktrackEngine final : public Regex::Engine {
 public:
  explicit BacktrackEngine(re::BacktrackRegex regex) : regex_(std::move(regex)) {}

  RegexResult<bool> search(Subject subject, size_t start, GroupSpans groups) override {
    return re::bt_search(regex_, subject.text, start, groups);
  }

 private:
  re::BacktrackRegex regex_;
};

/// None if the result would be too large.
std::optional<re::ThreadList> compile_linear(const re::SyntaxTree& tree) {
  RegexResult<re::Program> program = re::compile_tree(tree, re::Dialect::Linear);
  if (!program) return std::nullopt;
  std::vector<re::CodeSet> classes;
  size_t size = 0;
  for (const re::CharClass& char_class : tree.classes) {
    size += classes.emplace_back(re::resolve_class(char_class)).ranges().size_bytes();
    if (size > MAX_COMPILED_SIZE) return std::nullopt;
  }
  return re::ThreadList(std::move(*program), std::move(classes));
}

}  // namespace

RegexResult<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
  re::SyntaxTree tree = TRY(re::parse_pattern(pattern, options));
  GroupNames names = tree.capture_names;
  const bool is_plain = !re::needs_backtracking(tree);
  std::optional<re::ThreadList> threads = is_plain ? compile_linear(tree) : std::nullopt;
  // Without RE2, each character would cost the thread list the whole program, and so the backtracking machine serves,
  // unless its own form of the program is too large.
  if (threads && threads->program().instructions.size() > MAX_RE2_INSTRUCTIONS) {
    if (RegexResult<re::BacktrackRegex> regex = re::bt_compile(tree)) {
      return Regex(std::make_unique<BacktrackEngine>(std::move(*regex)), std::move(names));
    }
  }
  if (threads) return Regex(std::make_unique<LinearEngine>(std::move(tree), std::move(*threads)), std::move(names));
  RegexResult<re::BacktrackRegex> regex = re::bt_compile(std::move(tree));
  if (regex) return Regex(std::make_unique<BacktrackEngine>(std::move(*regex)), std::move(names));
  if (!is_plain) return std::unexpected(std::move(regex).error());
  return std::unexpected(fmt::format("Compiled regex exceeds size limit of {} bytes.", MAX_COMPILED_SIZE));
}

}  // namespace zop
