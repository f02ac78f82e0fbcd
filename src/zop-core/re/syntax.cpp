/*
 * Parses a pattern by recursive descent into a flat list of nodes that refer to each other by
 * index. Alternations hold sequences, sequences hold atoms with their quantifiers, and groups lead
 * back to alternations. A node is added only after its children, so children have lower indexes
 * and the outermost node is the last one; the merging of loops relies on this order. Options
 * travel down as arguments, while the scanner, the nesting depth and the tree are shared by the
 * whole parse. The finished tree can then be checked for constructs that need backtracking and
 * have its nested loops merged.
 */
#include "zop-core/re/syntax.h"

#include <algorithm>

#include "platform/hash.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "zop-core/re/scanner.h"

namespace zop::re {
namespace {

constexpr uint32_t MAX_REPEAT_COUNT = 100'000;
constexpr std::string_view DIGITS = "0123456789";
constexpr std::string_view OPTION_LETTERS = "imsx-";

// Letters after a "-" are turned off, and options not mentioned keep their value: "i-s" sets
// case_insensitive and clears dot_all.
RegexOptions apply_option_letters(std::string_view letters, RegexOptions options) {
  bool on = true;
  for (const char letter : letters) {
    switch (letter) {
      case 'i': options.case_insensitive = on; break;
      case 'm': options.multi_line = on; break;
      case 's': options.dot_all = on; break;
      case 'x': options.extended = on; break;
      default: on = false;
    }
  }
  return options;
}

std::optional<BtAssertion> assertion_escape(char letter) {
  switch (letter) {
    case 'A': return BtAssertion::TextStart;
    case 'z': return BtAssertion::TextEnd;
    case 'Z': return BtAssertion::TextEndOrFinalNewline;
    case 'b': return BtAssertion::WordBoundary;
    case 'B': return BtAssertion::NotWordBoundary;
    case 'G': return BtAssertion::SearchStart;
    default: return std::nullopt;
  }
}

bool is_group_name(std::string_view name) {
  for (Scanner scanner(name); !scanner.at_end();) {
    if (!is_word_character(scanner.take_char(), Dialect::Backtracking)) return false;
  }
  return !name.empty();
}

class BtParser {
 public:
  // Entry 0 of the names is for the whole match, which makes the first group number 1.
  explicit BtParser(std::string_view pattern) : scanner_(pattern) { tree_.capture_names.emplace_back(); }

  RegexResult<SyntaxTree> parse(RegexOptions options) {
    TRY(parse_alternation(options));
    // An alternation stops only at the end or at a ")", so whatever is left here begins with a
    // parenthesis that no group opened.
    if (!scanner_.at_end()) return scanner_.error("unmatched close parenthesis");
    return std::move(tree_);
  }

 private:
  // The push may move the nodes, so a reference to one must not be used after this call.
  NodeId add(BtNode node) {
    tree_.nodes.push_back(std::move(node));
    return tree_.nodes.size() - 1;
  }

  // An inline option holds to the end of the group, across later alternatives too.
  RegexResult<NodeId> parse_alternation(RegexOptions options) {
    std::vector<NodeId> alternatives;
    do {
      // `options` goes by reference, so a change made in one alternative reaches the next: in
      // "(a(?i)b|c)d" case is ignored for b and c, but not for a or d.
      alternatives.push_back(TRY(parse_sequence(options)));
    } while (scanner_.consume("|"));
    return alternatives.size() == 1 ? alternatives.front() : add(node::Alternation{std::move(alternatives)});
  }

  RegexResult<NodeId> parse_sequence(RegexOptions& options) {
    std::vector<NodeId> items;
    while (true) {
      if (options.extended) skip_blanks_and_comments();
      if (scanner_.at_end() || scanner_.looking_at_any("|)")) break;
      // Comes before parse_atom, which would take "(?i)" for a group and refuse it for want of a
      // ":".
      if (take_inline_options(options)) continue;
      const NodeId atom = add(TRY(parse_atom(options)));
      items.push_back(TRY(parse_quantifiers(atom, options)));
    }
    // An empty alternative, as in "a|" or "()", still needs a node that its parent can refer to.
    if (items.empty()) return add(node::Empty{});
    return items.size() == 1 ? items.front() : add(node::Concat{std::move(items)});
  }

  void skip_blanks_and_comments() {
    const CodeSet& blanks = posix_class("space");
    while (!scanner_.at_end()) {
      if (scanner_.consume("#")) {
        // Without a line feed this moves to the end, so a comment may close the pattern.
        scanner_.take_until('\n');
      } else if (blanks.contains(decode_utf8(scanner_.rest()).code)) {
        scanner_.take_char();
      } else {
        break;
      }
    }
  }

  // Works on a copy, so that "(?i:" is left whole for parse_group when no ")" follows the letters.
  bool take_inline_options(RegexOptions& options) {
    Scanner ahead = scanner_;
    if (!ahead.consume("(?")) return false;
    const std::string_view letters = ahead.take_any(OPTION_LETTERS);
    if (letters.empty() || !ahead.consume(")")) return false;
    options = apply_option_letters(letters, options);
    scanner_ = ahead;
    return true;
  }

  // The caller has ruled out the end, "|" and ")". A "]" or a brace has no case of its own here
  // and becomes a literal.
  RegexResult<BtNode> parse_atom(RegexOptions options) {
    const std::string_view start = scanner_.rest();
    switch (const char32_t code = scanner_.take_char()) {
      case '(': return with_stack([&] { return parse_group(options); });
      case '[': return add_class(TRY(bt_parse_class(scanner_, depth_)), start, options.case_insensitive);
      case '.': return node::AnyChar{options.dot_all};
      case '^': return node::Assertion{options.multi_line ? BtAssertion::LineStart : BtAssertion::TextStart};
      case '$': return node::Assertion{options.multi_line ? BtAssertion::LineEnd : BtAssertion::TextEnd};
      case '\\': return parse_escape(options.case_insensitive);
      case '*':
      case '+':
      case '?': return scanner_.error("target of repeat operator is not specified");
      default: return node::Literal{code, options.case_insensitive};
    }
  }

  /// `start` is what was left of the pattern before the class was read.
  node::Class add_class(CharClass char_class, std::string_view start, bool case_insensitive) {
    const std::string_view text = start.substr(0, start.size() - scanner_.rest().size());
    // Equal text under equal case handling shares one class, so "[a-z]-[a-z]" stores a single one.
    // The text of a bracket begins with "[" and that of an escape with its letter, so the two
    // kinds cannot collide. The keys are views into the pattern, which must outlive the parser.
    const auto [known, is_new] = class_indexes_[case_insensitive].try_emplace(text, tree_.classes.size());
    char_class.case_insensitive = case_insensitive;
    if (is_new) tree_.classes.push_back(std::move(char_class));
    return {known->second};
  }

  RegexResult<BtNode> parse_escape(bool case_insensitive) {
    if (scanner_.at_end()) return scanner_.error("end pattern at escape");
    const std::string_view start = scanner_.rest();
    // Outside brackets \b is a word boundary; the bracket parser reads it as a backspace.
    if (const std::optional<BtAssertion> kind = assertion_escape(start.front())) {
      scanner_.take_char();
      return node::Assertion{*kind};
    }
    if (const std::optional<BtClassItem> item = TRY(scanner_.take_class_escape())) {
      // Only a property such as \p{Lu} is marked as ignoring case. The likes of \d and \w are not,
      // so they share one entry whether or not the option is on.
      const bool has_case = std::holds_alternative<NamedClass>(*item);
      return add_class({.sets = {{.operands = {{*item}}}}}, start, case_insensitive && has_case);
    }
    // \0 is left out, for it starts an octal escape. All the digits are taken, so \10 is group 10
    // and not group 1 before a 0. Whether there is such a group is not checked here.
    if (scanner_.looking_at_any(DIGITS.substr(1))) {
      const auto number = parse_unsigned<uint64_t>(scanner_.take_any(DIGITS));
      if (!number) return scanner_.error("invalid backref number/name");
      return node::Backref{*number, case_insensitive};
    }
    if (scanner_.consume("k")) return parse_named_backref(case_insensitive);
    return node::Literal{TRY(scanner_.take_escaped_char()), case_insensitive};
  }

  RegexResult<BtNode> parse_named_backref(bool case_insensitive) {
    const std::optional<std::string_view> name = take_quoted_name();
    if (!name) return scanner_.error("invalid backref");
    // The test yields 0 or 1, the number of bytes to skip, so \k<2> and \k<+2> both give the
    // number 2. What is not a number is kept as a name.
    const auto number = parse_unsigned<uint64_t>(name->substr(name->starts_with('+')));
    if (number) return node::Backref{*number, case_insensitive};
    return node::Backref{std::string(*name), case_insensitive};
  }

  std::optional<std::string_view> take_quoted_name() {
    if (scanner_.consume("<")) return scanner_.take_until('>');
    if (scanner_.consume("'")) return scanner_.take_until('\'');
    return std::nullopt;
  }

  RegexResult<BtNode> parse_group(RegexOptions options) {
    if (depth_ >= MAX_NESTING) return scanner_.error("groups nest too deeply");
    if (!scanner_.consume("?")) return parse_capturing_group("", options);
    if (scanner_.consume(">")) return node::Atomic{TRY(parse_contents(options))};
    if (scanner_.consume("#")) {
      if (!scanner_.take_until(')')) return unclosed_group();
      return node::Empty{};
    }
    // The "<" is taken only if "=" or "!" follows, for otherwise it opens the name of a group.
    const bool behind = scanner_.looking_at("<=") || scanner_.looking_at("<!");
    if (behind) scanner_.take_char();
    if (scanner_.looking_at_any("=!")) {
      const bool negated = scanner_.take_char() == '!';
      return node::LookAround{TRY(parse_contents(options)), behind, negated};
    }
    if (scanner_.consume("P") && !scanner_.looking_at("<")) return undefined_option();
    if (scanner_.looking_at_any("<'")) {
      const std::optional<std::string_view> name = take_quoted_name();
      if (!name || !is_group_name(*name)) return scanner_.error("invalid group name");
      return parse_capturing_group(*name, options);
    }
    return parse_option_group(options);
  }

  RegexResult<BtNode> parse_option_group(RegexOptions options) {
    Scanner ahead = scanner_;
    const std::string_view letters = ahead.take_any(OPTION_LETTERS);
    // No letters are needed, so "(?:" is accepted here too, with the options unchanged.
    if (!ahead.consume(":")) return undefined_option();
    scanner_ = ahead;
    return node::Group{TRY(parse_contents(apply_option_letters(letters, options))), std::nullopt};
  }

  RegexResult<BtNode> parse_capturing_group(std::string_view name, RegexOptions options) {
    // The number is claimed before the contents are parsed, so groups count by their opening
    // parentheses: in "((a)b)" the outer one is 1 and the inner one 2.
    const size_t number = tree_.capture_names.size();
    tree_.capture_names.emplace_back(name);
    return node::Group{TRY(parse_contents(options)), number};
  }

  // Takes the options by value, so that a change inside the group ends with it. An error leaves
  // the depth raised, which does no harm because it ends the whole parse.
  RegexResult<NodeId> parse_contents(RegexOptions options) {
    ++depth_;
    const NodeId contents = TRY(parse_alternation(options));
    --depth_;
    if (!scanner_.consume(")")) return unclosed_group();
    return contents;
  }

  std::unexpected<std::string> unclosed_group() const {
    return scanner_.error("end pattern with unmatched parenthesis");
  }
  std::unexpected<std::string> undefined_option() const { return scanner_.error("undefined group option"); }

  // Each round wraps the target in another loop, so "a{2}{3}" repeats three times what repeats a
  // twice. Returns the id of the outermost node, or `target` itself if no quantifier follows.
  RegexResult<NodeId> parse_quantifiers(NodeId target, RegexOptions options) {
    for (bool stacked = false;; stacked = true) {
      if (options.extended) skip_blanks_and_comments();
      // Must be asked before the quantifier is taken, since "{0,}" and "*" give the same bounds.
      const bool is_operator = scanner_.looking_at_any("*+?");
      std::optional<node::Repeat> repeat = take_quantifier(target);
      if (!repeat) return target;
      BtNode& child = tree_.nodes[target];
      if (std::holds_alternative<node::Assertion>(child) || std::holds_alternative<node::Empty>(child)) {
        return scanner_.error("target of repeat operator is invalid");
      }
      // A "+" after any quantifier, counts included, makes it possessive: "a{2}+" becomes an
      // atomic node around the loop.
      const bool possessive = scanner_.consume("+");
      repeat->greedy = possessive || !scanner_.consume("?");
      // An open upper end counts as the lower one, so "{5,}" passes the first test and only its 5
      // is held to the limit.
      const uint32_t largest = repeat->max.value_or(repeat->min);
      if (largest < repeat->min) return scanner_.error("upper bound below lower bound in repeat");
      if (largest > MAX_REPEAT_COUNT) return scanner_.error("too big number for repeat range");
      // Marks a lone *, + or ? as open to merging. In a directly stacked pair such as "a+*"
      // neither loop is: the outer one fails this test, and the inner one loses its mark below,
      // before add() can invalidate `child`.
      repeat->is_operator = is_operator && !possessive && !stacked;
      repeat->options = options;
      if (auto* below = std::get_if<node::Repeat>(&child)) below->is_operator = false;
      target = add(*repeat);
      if (possessive) target = add(node::Atomic{target});
    }
  }

  /// A brace that does not start a well-formed count stays, to be read as a literal.
  std::optional<node::Repeat> take_quantifier(NodeId target) {
    if (scanner_.consume("*")) return node::Repeat{target, 0, std::nullopt};
    if (scanner_.consume("+")) return node::Repeat{target, 1, std::nullopt};
    if (scanner_.consume("?")) return node::Repeat{target, 0, 1};
    Scanner ahead = scanner_;
    if (!ahead.consume("{")) return std::nullopt;
    const auto min = parse_unsigned<uint32_t>(ahead.take_any(DIGITS));
    // "{3}" gives 3 and 3, "{3,}" leaves the upper end open, and "{,5}" starts from 0. "{}" and
    // "{,}" have neither number and are not counts.
    const auto max = ahead.consume(",") ? parse_unsigned<uint32_t>(ahead.take_any(DIGITS)) : min;
    if ((!min && !max) || !ahead.consume("}")) return std::nullopt;
    scanner_ = ahead;
    return node::Repeat{target, min.value_or(0), max};
  }

  Scanner scanner_;
  size_t depth_ = 0;
  SyntaxTree tree_;
  HashMap<std::string_view, size_t> class_indexes_[2];  ///< by whether case is ignored, then by the class's text
};

}  // namespace

RegexResult<SyntaxTree> parse_pattern(std::string_view pattern, RegexOptions options) {
  return BtParser(pattern).parse(options);
}

// Turns an operator loop that holds nothing but another one into a single loop: "(?:a+)+" becomes
// a+, and "(?:a+)?" becomes a*. The inner node stays in the list, but the outer loop no longer
// refers to it.
void merge_operator_loops(SyntaxTree& tree) {
  // Children come first, so an inner loop has been merged with those inside it by the time its outer one is reached.
  for (BtNode& node : tree.nodes) {
    auto* outer = std::get_if<node::Repeat>(&node);
    if (!outer || !outer->is_operator) continue;
    NodeId held = outer->child;
    while (const auto* group = std::get_if<node::Group>(&tree.nodes[held])) {
      // A capturing group must stay between the loops, or its span would be lost: "(a+)*" is not
      // merged.
      if (group->number) break;
      held = group->child;
    }
    const auto* inner = std::get_if<node::Repeat>(&tree.nodes[held]);
    // Loops written under different options, or of which only one is greedy, stay apart.
    if (!inner || !inner->is_operator || inner->options != outer->options || inner->greedy != outer->greedy) continue;
    const bool alike = inner->min == outer->min && inner->max == outer->max;
    outer->child = inner->child;
    // Two different operators always come to zero or more: of *, + and ?, any two that differ
    // allow both no repetition and unlimited ones.
    outer->min = alike ? inner->min : 0;
    outer->max = alike ? inner->max : std::nullopt;
  }
}

// Possessive quantifiers need no test of their own, for the parser has wrapped them in atomic
// nodes.
bool needs_backtracking(const SyntaxTree& tree) {
  return std::ranges::any_of(tree.nodes, [](const BtNode& node) {
    if (const auto* assertion = std::get_if<node::Assertion>(&node)) {
      return assertion->kind == BtAssertion::SearchStart || assertion->kind == BtAssertion::TextEndOrFinalNewline;
    }
    return std::holds_alternative<node::LookAround>(node) || std::holds_alternative<node::Atomic>(node) ||
           std::holds_alternative<node::Backref>(node);
  });
}

}  // namespace zop::re
