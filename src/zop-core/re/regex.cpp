#include "zop-core/re/regex.h"

#include <fmt/core.h>
#include <cstring>

#include <algorithm>

#include "platform/bytes.h"
#include "platform/utf8.h"
#include "zop-core/re/ascii_stand_ins.h"
#include "zop-core/re/backtrack.h"
#include "zop-core/re/character_cursor.h"
#include "zop-core/re/re2_program.h"
#include "zop-core/re/thread_list.h"

namespace zop {
namespace {

constexpr size_t MAX_COMPILED_SIZE = 10 * MIB;
/// The most steps that the thread list may take in one search: under a minute's work.
constexpr uint64_t MAX_LINEAR_STEPS = 10'000'000'000;
constexpr std::string_view TOO_LARGE_FOR_TEXT = "regex is too large to search a text of this length";

/// A subject with each character replaced by its ASCII stand-in.
struct TranslatedSubject final : Regex::Memo {
  TranslatedSubject(std::string_view original, std::optional<std::string> translation)
      : text(std::move(translation)), cursor(original) {}

  std::optional<std::string> text;  ///< none if some character has no stand-in
  re::CharacterCursor cursor;
};

class LinearEngine final : public Regex::Engine {
 public:
  LinearEngine(re::SyntaxTree tree, re::ThreadList threads)
      : tree_(std::move(tree)), threads_(std::move(threads)), literal_(literal_text(tree_)) {}

  RegexResult<bool> search(Subject subject, size_t start, GroupSpans groups,
                           std::unique_ptr<Regex::Memo>& memo) override {
    if (const auto& re2 = re2_program(subject.is_ascii)) return search_by_re2(*re2, subject.text, start, groups);
    // RE2's own form for text that is not ASCII may be too large, or need \b, which RE2 knows only for ASCII.
    if (!subject.is_ascii) {
      if (const auto& re2 = re2_program(true)) {
        if (TranslatedSubject* translated = translate(subject.text, memo)) {
          return search_translated(*re2, *translated, subject.text, start, groups);
        }
      }
    }
    if (literal_) return find_literal(subject.text, start, groups);
    if (threads_.max_steps(subject.text.size() - start, groups.size()) > MAX_LINEAR_STEPS) return too_large();
    return threads_.search(subject.text, start, groups);
  }

 private:
  struct Re2Form {
    bool tried = false;
    std::optional<re::Re2Program> program;
  };

  /// The text of a pattern that is nothing but that text, heeding case.
  static std::optional<std::string> literal_text(const re::SyntaxTree& tree) {
    std::string text;
    const auto add = [&](re::NodeId id) {
      const auto* literal = std::get_if<re::node::Literal>(&tree.nodes[id]);
      if (literal && !literal->case_insensitive) append_utf8(text, literal->code);
      return literal && !literal->case_insensitive;
    };
    if (const auto* concat = std::get_if<re::node::Concat>(&tree.nodes[tree.root()])) {
      if (!std::ranges::all_of(concat->children, add)) return std::nullopt;
    } else if (!add(tree.root())) {
      return std::nullopt;
    }
    return text;
  }

  // A literal too long for RE2 would keep a thread alive for each of its characters; a search for the bytes takes
  // time in proportion to the text. A match of valid text begins where a character does.
  bool find_literal(std::string_view text, size_t start, GroupSpans groups) const {
    const std::string_view rest = text.substr(start);
    const void* found = ::memmem(rest.data(), rest.size(), literal_->data(), literal_->size());
    if (!found) return false;
    const auto offset = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    if (!groups.empty()) groups.front() = Span{offset, offset + literal_->size()};
    return true;
  }

  static std::unexpected<std::string> too_large() { return std::unexpected(std::string(TOO_LARGE_FOR_TEXT)); }

  const std::optional<re::Re2Program>& re2_program(bool ascii_only) {
    Re2Form& form = ascii_only ? ascii_form_ : full_form_;
    if (!std::exchange(form.tried, true)) form.program = re::Re2Program::compile(tree_, threads_.classes(), ascii_only);
    return form.program;
  }

  /// RE2 finds the match; if it does not track the groups, the thread list runs over the match for them.
  RegexResult<bool> search_by_re2(const re::Re2Program& re2, std::string_view text, size_t start, GroupSpans groups) {
    if (re2.has_groups() || groups.size() <= 1) return re2.search(text, start, groups);
    if (!re2.search(text, start, groups.first(1))) return false;
    return fill_groups(text, groups);
  }

  RegexResult<bool> fill_groups(std::string_view text, GroupSpans groups) {
    const Span match = *groups.front();
    if (threads_.max_steps(match.end - match.start, groups.size()) > MAX_LINEAR_STEPS) return too_large();
    threads_.fill_groups(text, match, groups);
    return true;
  }

  TranslatedSubject* translate(std::string_view text, std::unique_ptr<Regex::Memo>& memo) {
    if (!memo) {
      if (!stand_ins_) stand_ins_.emplace(tree_, threads_.classes());
      memo = std::make_unique<TranslatedSubject>(text, stand_ins_->translate(text));
    }
    auto& translated = static_cast<TranslatedSubject&>(*memo);
    return translated.text ? &translated : nullptr;
  }

  /// A stand-in takes one byte, so offsets in the translation count characters.
  RegexResult<bool> search_translated(const re::Re2Program& re2, TranslatedSubject& translated, std::string_view text,
                                      size_t start, GroupSpans groups) {
    const GroupSpans found = re2.has_groups() ? groups : groups.first(std::min<size_t>(groups.size(), 1));
    if (!re2.search(*translated.text, translated.cursor.index_of(start), found)) return false;
    for (std::optional<Span>& group : found) {
      if (group) *group = {translated.cursor.offset_of(group->start), translated.cursor.offset_of(group->end)};
    }
    return found.size() == groups.size() || fill_groups(text, groups);
  }

  re::SyntaxTree tree_;
  re::ThreadList threads_;
  Re2Form ascii_form_;
  Re2Form full_form_;
  std::optional<re::AsciiStandIns> stand_ins_;
  std::optional<std::string> literal_;
};

class BacktrackEngine final : public Regex::Engine {
 public:
  explicit BacktrackEngine(re::BacktrackRegex regex) : regex_(std::move(regex)) {}

  RegexResult<bool> search(Subject subject, size_t start, GroupSpans groups, std::unique_ptr<Regex::Memo>&) override {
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
  if (is_plain) re::merge_operator_loops(tree);
  std::optional<re::ThreadList> threads = is_plain ? compile_linear(tree) : std::nullopt;
  if (threads) return Regex(std::make_unique<LinearEngine>(std::move(tree), std::move(*threads)), std::move(names));
  RegexResult<re::BacktrackRegex> regex = re::bt_compile(std::move(tree));
  if (regex) return Regex(std::make_unique<BacktrackEngine>(std::move(*regex)), std::move(names));
  if (!is_plain) return std::unexpected(std::move(regex).error());
  return std::unexpected(fmt::format("Compiled regex exceeds size limit of {} bytes.", MAX_COMPILED_SIZE));
}

RegexResult<bool> Regex::Search::find(size_t start, GroupSpans groups) {
  const GroupNames& names = regex_.group_names_;
  if (groups.size() > names.size()) {
    std::ranges::fill(groups.subspan(names.size()), std::nullopt);
    groups = groups.first(names.size());
  }
  return regex_.engine_->search(subject_, start, groups, memo_);
}

}  // namespace zop
