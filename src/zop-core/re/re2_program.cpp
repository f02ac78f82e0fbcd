#include "zop-core/re/re2_program.h"

#include <fmt/core.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "platform/hash.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

constexpr size_t MAX_DEPTH = 250;
/// RE2 copies every group's place at each step of a thread, and so takes the square of their number. With more groups
/// it is asked for the whole match alone.
constexpr size_t MAX_GROUPS = 250;
/// The groups shape the match, so they stay in RE2's form while they cost it little. But RE2 takes every group's
/// instructions into each state of its fast machine, and with some thousands it runs out of room for states.
constexpr size_t MAX_FORM_GROUPS = 1000;
/// Bounds what RE2 is given to read; a program that large would be far beyond its size limit.
constexpr size_t MAX_TEXT_SIZE = 64 * MIB;
constexpr size_t MAX_MEMORY = 10 * MIB;

/// Each `print` tells whether RE2 can serve the node.
class Re2Printer {
 public:
  Re2Printer(const SyntaxTree& tree, std::span<const CodeSet> classes, bool ascii_only, bool with_groups)
      : tree_(tree), classes_(classes), ascii_only_(ascii_only), with_groups_(with_groups) {}

  std::optional<std::string> print_tree() {
    if (!print_node(tree_.root())) return std::nullopt;
    return std::move(text_);
  }

 private:
  bool write(std::string_view text) {
    text_ += text;
    return text_.size() <= MAX_TEXT_SIZE;
  }

  // As short as RE2 reads it alike, so that a long pattern costs RE2 little to read.
  void write_code(char32_t code) {
    if (is_alnum(static_cast<int>(code))) {
      text_ += static_cast<char>(code);
    } else if (code > ' ' && code < 0x7F) {
      text_ += '\\';
      text_ += static_cast<char>(code);
    } else if (code > 0x7F && !ascii_only_) {
      append_utf8(text_, code);
    } else {
      text_ += fmt::format("\\x{{{:X}}}", static_cast<uint32_t>(code));
    }
  }

  bool print_node(NodeId id) {
    if (++depth_ > MAX_DEPTH) return false;
    const bool printed =
        with_stack([&] { return std::visit([this](const auto& node) { return print(node); }, tree_.nodes[id]); });
    --depth_;
    return printed;
  }

  // Each class also lists a character that no subject has. That keeps it from being empty, and keeps RE2 from turning
  // [Aa] into a case-blind "a", which it then merges wrongly with the alternatives around it.
  bool print_set(const CodeSet& set) {
    const char32_t highest = ascii_only_ ? 0x7F : MAX_CODE_POINT;
    write(ascii_only_ ? R"([\xFF)" : R"([\x{D800})");
    for (const CodeRange range : set.ranges()) {
      if (range.low > highest) break;
      write_code(range.low);
      write("-");
      write_code(std::min(range.high, highest));
    }
    return write("]");
  }

  bool print(const node::Empty&) { return write("(?:)"); }
  bool print(const node::AnyChar& any) { return write(any.dot_all ? "(?s:.)" : "."); }
  bool print(const node::Class& char_class) { return print_set(classes_[char_class.index]); }
  bool print(const node::LookAround&) { return false; }
  bool print(const node::Atomic&) { return false; }
  bool print(const node::Backref&) { return false; }

  bool print(const node::Literal& literal) {
    if (literal.case_insensitive) return print_set(with_case_variants(CodeSet({{literal.code, literal.code}})));
    return print_char(literal.code);
  }

  bool print_char(char32_t code) {
    if (ascii_only_ && code > 0x7F) return print_set(CodeSet({{code, code}}));
    write_code(code);
    return true;
  }

  // RE2 knows only ASCII word characters.
  bool print(const node::Assertion& assertion) {
    switch (assertion.kind) {
      case BtAssertion::TextStart: return write("\\A");
      case BtAssertion::TextEnd: return write("\\z");
      case BtAssertion::LineStart: return write("(?m:^)");
      case BtAssertion::LineEnd: return write("(?m:$)");
      case BtAssertion::WordBoundary: return ascii_only_ && write("\\b");
      case BtAssertion::NotWordBoundary: return ascii_only_ && write("\\B");
      default: return false;
    }
  }

  bool print(const node::Group& group) {
    return write(group.number && with_groups_ ? "(" : "(?:") && print_node(group.child) && write(")");
  }

  // RE2 merges a loop with one right under it by other rules for *, + and ? than for counts, and its matches follow
  // from the loops that it keeps; so each is printed as it was written. RE2 itself refuses counts above 1000.
  bool print(const node::Repeat& repeat) {
    if (!write("(?:") || !print_repeated(repeat) || !write(")")) return false;
    const std::string max = repeat.max ? std::to_string(*repeat.max) : "";
    const std::string quantifier = !repeat.is_operator ? fmt::format("{{{},{}}}", repeat.min, max)
                                   : repeat.min > 0    ? "+"
                                   : repeat.max        ? "?"
                                                       : "*";
    return write(quantifier) && write(repeat.greedy ? "" : "?");
  }

  // RE2 merges two loops only under the same options, and in this form all options are the same. Where the pattern's
  // differ, or a group that captures stands between them but is not printed as one, the inner loop goes into a group
  // that turns multi-line mode the other way: nothing printed heeds the mode, but RE2 then keeps the loops apart.
  bool print_repeated(const node::Repeat& repeat) {
    if (!must_part(repeat)) return print_node(repeat.child);
    multi_line_ = !multi_line_;
    const bool printed = write(multi_line_ ? "(?m:" : "(?-m:") && print_node(repeat.child) && write(")");
    multi_line_ = !multi_line_;
    return printed;
  }

  /// Whether RE2 would merge `repeat` with the loop that it finds under it, which the pattern keeps apart. RE2 sees
  /// through groups that capture nothing, and through a count of one.
  bool must_part(const node::Repeat& repeat) const {
    if (is_count_of_one(repeat)) return false;
    bool capture_hidden = false;
    for (NodeId id = repeat.child;;) {
      const BtNode& node = tree_.nodes[id];
      if (const auto* group = std::get_if<node::Group>(&node)) {
        if (group->number && with_groups_) return false;
        capture_hidden |= group->number.has_value();
        id = group->child;
      } else if (const auto* loop = std::get_if<node::Repeat>(&node)) {
        if (!is_count_of_one(*loop)) return capture_hidden || loop->options != repeat.options;
        id = loop->child;
      } else {
        return false;
      }
    }
  }

  static bool is_count_of_one(const node::Repeat& repeat) { return repeat.min == 1 && repeat.max == 1; }

  bool print(const node::Concat& concat) {
    return std::ranges::all_of(concat.children, [&](NodeId child) { return print_node(child); });
  }

  bool print(const node::Alternation& alternation) {
    const std::span<const NodeId> children = alternation.children;
    for (size_t i = 0; i < children.size();) {
      if (i > 0) write("|");
      std::vector<std::u32string> words;
      for (; i < children.size(); ++i) {
        std::optional<std::u32string> word = as_word(children[i]);
        if (!word) break;
        words.push_back(*std::move(word));
      }
      if (words.empty()) {
        if (!print_node(children[i++])) return false;
      } else if (!print_words(std::vector<std::u32string_view>(words.begin(), words.end()), 0)) {
        return false;
      }
    }
    return true;
  }

  /// The text of a node that matches just that text, heeding case.
  std::optional<std::u32string> as_word(NodeId id) const {
    const BtNode& node = tree_.nodes[id];
    if (std::holds_alternative<node::Empty>(node)) return U"";
    if (const auto* literal = std::get_if<node::Literal>(&node)) {
      if (!literal->case_insensitive) return std::u32string(1, literal->code);
    }
    if (const auto* concat = std::get_if<node::Concat>(&node)) {
      std::u32string word;
      for (const NodeId child : concat->children) {
        const auto* literal = std::get_if<node::Literal>(&tree_.nodes[child]);
        if (!literal || literal->case_insensitive) return std::nullopt;
        word += literal->code;
      }
      return word;
    }
    return std::nullopt;
  }

  // RE2 merges only neighbouring alternatives that begin alike, and the state of a list of words in no order holds a
  // thread for each at every character. So words are printed as a tree of the beginnings that they share. Two words
  // can both match at one place only when one begins the other, and only their order matters: a word that ends here
  // keeps its place among those that go on, which may be regrouped by their next character.
  bool print_words(std::span<const std::u32string_view> words, size_t depth) {
    if (++depth_ > MAX_DEPTH) return false;
    bool first = true;
    for (size_t i = 0; i < words.size();) {
      if (!std::exchange(first, false)) write("|");
      if (words[i].size() == depth) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < words.size() && words[end].size() > depth) ++end;
      if (!print_branches(regrouped(words.subspan(i, end - i), depth), depth)) return false;
      i = end;
    }
    --depth_;
    return true;
  }

  /// The words, which all go on past `depth`, grouped by the character there in the order of its first use.
  static std::vector<std::u32string_view> regrouped(std::span<const std::u32string_view> words, size_t depth) {
    HashMap<char32_t, size_t> group_of;
    std::vector<std::vector<std::u32string_view>> groups;
    for (const std::u32string_view word : words) {
      const auto [group, added] = group_of.try_emplace(word[depth], groups.size());
      if (added) groups.emplace_back();
      groups[group->second].push_back(word);
    }
    std::vector<std::u32string_view> grouped;
    grouped.reserve(words.size());
    for (const std::vector<std::u32string_view>& group : groups)
      grouped.insert(grouped.end(), group.begin(), group.end());
    return grouped;
  }

  bool print_branches(std::span<const std::u32string_view> words, size_t depth) {
    for (size_t i = 0; i < words.size();) {
      if (i > 0) write("|");
      size_t end = i + 1;
      size_t shared = words[i].size();
      for (; end < words.size() && words[end][depth] == words[i][depth]; ++end) {
        shared =
            std::min(shared, static_cast<size_t>(std::ranges::mismatch(words[i], words[end]).in1 - words[i].begin()));
      }
      for (const char32_t code : words[i].substr(depth, shared - depth)) print_char(code);
      if (end - i > 1) {
        if (!write("(?:") || !with_stack([&] { return print_words(words.subspan(i, end - i), shared); })) return false;
        write(")");
      }
      i = end;
    }
    return true;
  }

  const SyntaxTree& tree_;
  std::span<const CodeSet> classes_;
  bool ascii_only_;
  bool with_groups_;
  bool multi_line_ = false;  ///< whether what is being printed is in a group that turns multi-line mode on
  size_t depth_ = 0;
  std::string text_;
};

}  // namespace

std::optional<Re2Program> Re2Program::compile(const SyntaxTree& tree, std::span<const CodeSet> classes,
                                              bool ascii_only) {
  const size_t group_count = tree.capture_names.size();
  const std::optional<std::string> text =
      Re2Printer(tree, classes, ascii_only, group_count <= MAX_FORM_GROUPS).print_tree();
  if (!text) return std::nullopt;

  RE2::Options options;
  options.set_encoding(ascii_only ? RE2::Options::EncodingLatin1 : RE2::Options::EncodingUTF8);
  options.set_max_mem(MAX_MEMORY);
  options.set_log_errors(false);
  auto program = std::make_shared<const RE2>(*text, options);
  if (!program->ok()) return std::nullopt;
  return Re2Program(std::move(program), group_count <= MAX_GROUPS);
}

bool Re2Program::search(std::string_view text, size_t start, GroupSpans groups) const {
  // RE2 marks a group that took no part with a null pointer, which an empty text must therefore not be.
  if (text.empty()) text = "";
  std::array<re2::StringPiece, 8> few;
  std::vector<re2::StringPiece> many(groups.size() > few.size() ? groups.size() : 0);
  re2::StringPiece* const found = many.empty() ? few.data() : many.data();
  if (!program_->Match(text, start, text.size(), RE2::UNANCHORED, found, static_cast<int>(groups.size()))) return false;

  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].reset();
    if (!found[i].data()) continue;
    const auto offset = static_cast<size_t>(found[i].data() - text.data());
    groups[i] = Span{offset, offset + found[i].size()};
  }
  return true;
}

}  // namespace zop::re
