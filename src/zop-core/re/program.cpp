/*
 * Turns a syntax tree into a flat list of instructions, and answers the position questions that a
 * running program asks of the text. The compiler first works out for each node whether it can
 * match nothing and how wide it is. It then walks the tree from the root and appends code, setting
 * a forward jump once the place it leads to is known. Those extents decide which loops need a
 * check for progress and what width a look-behind carries. The dialect decides how case is reduced
 * and which shape a loop takes.
 */
#include "zop-core/re/program.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/hash.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

// Counted repeats are written out as copies, so nested counts multiply: `(?:a{1000}){1000}` alone
// would fill this. The limit also keeps every index and jump well within 32 bits.
constexpr size_t MAX_INSTRUCTIONS = 1'000'000;

/// What a node can match, by length.
struct Extent {
  bool can_be_empty;
  uint32_t width;  ///< in characters, or `VARIABLE_WIDTH`, to which sums saturate
};

/// Finds the extent of a node from those of the nodes before it.
struct Measure {
  // The very list that the compiler is filling, so a node's children must stand before it in the
  // tree.
  const std::vector<Extent>& known;

  Extent operator()(const node::Empty&) const { return {true, 0}; }
  Extent operator()(const node::Assertion&) const { return {true, 0}; }
  Extent operator()(const node::LookAround&) const { return {true, 0}; }
  Extent operator()(const node::Literal&) const { return {false, 1}; }
  Extent operator()(const node::AnyChar&) const { return {false, 1}; }
  Extent operator()(const node::Class&) const { return {false, 1}; }
  Extent operator()(const node::Backref&) const { return {true, VARIABLE_WIDTH}; }
  Extent operator()(const node::Group& group) const { return known[group.child]; }
  Extent operator()(const node::Atomic& atomic) const { return known[atomic.child]; }

  // Only an exact count has a width: `(?:ab){3}` gives 6, while `a{2,3}` is variable. A missing
  // maximum equals no minimum, so an unbounded repeat is variable too.
  Extent operator()(const node::Repeat& repeat) const {
    const Extent child = known[repeat.child];
    const uint32_t width = repeat.max == repeat.min ? saturating_mul(child.width, repeat.min) : VARIABLE_WIDTH;
    return {child.can_be_empty || repeat.min == 0, width};
  }

  Extent operator()(const node::Concat& concat) const {
    Extent all{true, 0};
    for (const NodeId child : concat.children) {
      all = {all.can_be_empty && known[child].can_be_empty, saturating_add(all.width, known[child].width)};
    }
    return all;
  }

  Extent operator()(const node::Alternation& alternation) const {
    // Starts from the first alternative, so there must be one. `ab|cd` has width 2; `a|bc` is
    // variable, and stays so whatever follows.
    Extent any = known[alternation.children.front()];
    for (const NodeId child : alternation.children) {
      any = {any.can_be_empty || known[child].can_be_empty,
             any.width == known[child].width ? any.width : VARIABLE_WIDTH};
    }
    return any;
  }
};

class Compiler {
 public:
  Compiler(const SyntaxTree& tree, Dialect dialect)
      : tree_(tree), dialect_(dialect), slot_count_(2 * tree.capture_names.size()) {
    extents_.reserve(tree.nodes.size());
    for (const BtNode& node : tree.nodes) extents_.push_back(std::visit(Measure{extents_}, node));
    for (size_t number = 1; number < tree.capture_names.size(); ++number) {
      // A later group of the same name replaces an earlier one. The keys are views into the tree's
      // names, so the tree must outlive the compiler.
      if (!tree.capture_names[number].empty()) last_group_named_[tree.capture_names[number]] = number;
    }
  }

  // Moves the code out, so a compiler serves for one call.
  RegexResult<Program> compile() {
    TRY(emit_node(tree_.root()));
    TRY(append({Op::Match}));
    return Program{std::move(code_), slot_count_, has_empty_loop_};
  }

 private:
  using Status = RegexResult<void>;

  /// A repeated node, and where its code lies once it has been compiled.
  struct Body {
    NodeId node;
    // Null until compiled; an empty span means that the node compiled to no code at all.
    std::optional<Span> code;
  };

  Status append(BtInst instruction) {
    if (code_.size() == MAX_INSTRUCTIONS) return std::unexpected("regex is too big");
    code_.push_back(instruction);
    return {};
  }

  Status append(Op op, size_t operand) { return append({.op = op, .operand = static_cast<uint32_t>(operand)}); }

  Status append_jump_back(Op op, size_t target) {
    // The new instruction will stand at `code_.size()`: from place 7 back to a target at 3, the
    // jump is -4.
    return append({.op = op, .jump = -static_cast<int32_t>(code_.size() - target)});
  }

  /// Appends an instruction whose jump `land` will set, and gives its place.
  RegexResult<size_t> append_jump(BtInst instruction) {
    TRY(append(instruction));
    return code_.size() - 1;
  }

  // Aims the jump at whatever is appended next, so it must be called before that code is. A jump
  // at 2 with 6 instructions present becomes +4.
  void land(size_t jump) { code_[jump].jump = static_cast<int32_t>(code_.size() - jump); }

  Status emit_node(NodeId id) {
    return with_stack([&] { return std::visit([this](const auto& node) { return emit(node); }, tree_.nodes[id]); });
  }

  Status emit(const node::Empty&) { return {}; }
  Status emit(const node::AnyChar& any) { return append({any.dot_all ? Op::AnyChar : Op::AnyExceptNewline}); }
  Status emit(const node::Class& char_class) { return append(Op::Class, char_class.index); }
  Status emit(const node::Assertion& assertion) { return append(Op::Assert, std::to_underlying(assertion.kind)); }
  Status emit(const node::Atomic& atomic) { return emit_subprogram({Op::Atomic}, atomic.child); }

  Status emit(const node::Literal& literal) {
    if (!literal.case_insensitive) return append(Op::Char, literal.code);
    // The operand is reduced here once; whatever runs the program must reduce the text's character
    // by the same mapping, or the two will not meet.
    return append(Op::CharFold,
                  dialect_ == Dialect::Linear ? simple_fold(literal.code) : simple_lowercase(literal.code));
  }

  Status emit(const node::Group& group) {
    if (!group.number) return emit_node(group.child);
    TRY(append(Op::Save, 2 * *group.number));
    TRY(emit_node(group.child));
    return append(Op::Save, 2 * *group.number + 1);
  }

  Status emit(const node::LookAround& look) {
    const Op op = look.behind ? Op::LookBehind : Op::LookAhead;
    return emit_subprogram({.op = op, .negated = look.negated, .operand = extents_[look.child].width}, look.child);
  }

  // Lays out the head, the body and a `Match`. The head's jump leads past that `Match`, to where
  // the outer code goes on.
  Status emit_subprogram(BtInst head, NodeId body) {
    const size_t jump = TRY(append_jump(head));
    TRY(emit_node(body));
    TRY(append({Op::Match}));
    land(jump);
    return {};
  }

  Status emit(const node::Backref& backref) {
    const Op op = backref.case_insensitive ? Op::BackrefFold : Op::Backref;
    if (const auto* number = std::get_if<uint64_t>(&backref.group)) {
      // The names include an entry for the whole match: with two groups the size is 3, so 2 passes
      // and 3 is refused.
      if (*number >= tree_.capture_names.size()) return std::unexpected("invalid backref number/name");
      return append(op, *number);
    }
    const auto group = last_group_named_.find(std::get<std::string>(backref.group));
    if (group == last_group_named_.end()) return std::unexpected("undefined name reference");
    return append(op, group->second);
  }

  Status emit(const node::Concat& concat) {
    for (const NodeId child : concat.children) TRY(emit_node(child));
    return {};
  }

  // `a|b|c` becomes Split, a, Jump, Split, b, Jump, c. Each Split tries its own alternative before
  // jumping to the next, which gives earlier ones preference; the Jumps all land after c.
  Status emit(const node::Alternation& alternation) {
    std::vector<size_t> exits;
    for (const NodeId child : std::span(alternation.children).first(alternation.children.size() - 1)) {
      const size_t split = TRY(append_jump({Op::Split}));
      TRY(emit_node(child));
      exits.push_back(TRY(append_jump({Op::Jump})));
      land(split);
    }
    TRY(emit_node(alternation.children.back()));
    for (const size_t exit : exits) land(exit);
    return {};
  }

  Status emit(const node::Repeat& repeat) {
    Body body{repeat.child};
    const Op enter = repeat.greedy ? Op::Split : Op::SplitLazy;
    has_empty_loop_ |= !repeat.max && extents_[repeat.child].can_be_empty;
    if (!repeat.max && dialect_ == Dialect::Linear && (repeat.min > 0 || extents_[repeat.child].can_be_empty)) {
      return emit_linear_loop(body, repeat.min, repeat.greedy);
    }
    TRY(emit_copies(body, repeat.min));
    if (!repeat.max) return emit_checked_loop(body, enter);

    std::vector<size_t> exits;
    // Each optional turn can leave straight for the end: `a{2,4}` becomes a, a, Split, a, Split,
    // a, with jumps of +4 and +2.
    for (uint32_t count = repeat.min; count < *repeat.max; ++count) {
      exits.push_back(TRY(append_jump({enter})));
      TRY(emit_copies(body, 1));
    }
    for (const size_t exit : exits) land(exit);
    return {};
  }

  // A node is compiled only once, so the work is bounded by the size of the tree plus the size of the program.
  Status emit_copies(Body& body, uint32_t count) {
    // With a count of 0 the body is not compiled, so `x{0}` yields no code and a bad reference
    // inside it goes unreported.
    if (count > 0 && !body.code) {
      const size_t start = code_.size();
      TRY(emit_node(body.node));
      body.code = Span{start, code_.size()};
      --count;
    }
    // Without the test for an empty body, a huge count of nothing would spin here and never reach
    // the instruction limit. Copies keep their slots, so `(a){3}` leaves the group at its last
    // turn.
    for (; count > 0 && !body.code->empty(); --count) {
      for (size_t i = body.code->start; i < body.code->end; ++i) TRY(append(code_[i]));
    }
    return {};
  }

  /// A loop in which a turn that consumes nothing fails.
  Status emit_checked_loop(Body& body, Op enter) {
    const size_t head = TRY(append_jump({enter}));
    const bool checked = extents_[body.node].can_be_empty;
    // Taken before the body is compiled, so loops nested in it get slots of their own. For
    // `(?:a*)*` at position 5, the slot holds 5; if `a*` takes nothing, the check finds 5 again
    // and fails the turn.
    const size_t slot = checked ? slot_count_++ : 0;
    if (checked) TRY(append(Op::Save, slot));
    TRY(emit_copies(body, 1));
    if (checked) TRY(append(Op::CheckProgress, slot));
    TRY(append_jump_back(Op::Jump, head));
    land(head);
    return {};
  }

  /// A loop that is tested at its end, as RE2 builds one that may repeat or whose body can match nothing; the order in
  /// which a thread list meets the instructions decides which match wins. It needs no check: a thread list visits an
  /// instruction once at each position.
  Status emit_linear_loop(Body& body, uint32_t min, bool greedy) {
    const size_t entry = code_.size();
    TRY(min == 0 ? append({greedy ? Op::Split : Op::SplitLazy}) : emit_copies(body, min - 1));
    const size_t head = code_.size();
    TRY(emit_copies(body, 1));
    // The jump leads back into the loop, not out of it, so the kinds of Split are swapped: a
    // greedy loop must prefer to jump. `a+` is just the character and a SplitLazy of -1.
    TRY(append_jump_back(greedy ? Op::SplitLazy : Op::Split, head));
    // Only with a minimum of 0 does `entry` hold a Split; otherwise this would overwrite the jump
    // of the body's own code.
    if (min == 0) land(entry);
    return {};
  }

  const SyntaxTree& tree_;
  Dialect dialect_;
  size_t slot_count_;
  bool has_empty_loop_ = false;
  std::vector<Extent> extents_;
  HashMap<std::string_view, size_t> last_group_named_;
  std::vector<BtInst> code_;
};

bool is_word_boundary(Dialect dialect, std::string_view text, size_t position) {
  const auto is_word_at = [&](size_t at) { return is_word_character(decode_utf8(text.substr(at)).code, dialect); };
  const bool before = position > 0 && is_word_at(previous_position(text, position));
  // Either end of the text counts as a non-word character, so an empty text has no boundary.
  return before != (position < text.size() && is_word_at(position));
}

}  // namespace

RegexResult<Program> compile_tree(const SyntaxTree& tree, Dialect dialect) { return Compiler(tree, dialect).compile(); }

size_t previous_position(std::string_view text, size_t position) {
  // Steps back at least one byte, then over continuation bytes: in "aé", from 3 past 2 to 1. The
  // test against 0 stops it in text that begins with a continuation byte.
  do {
    --position;
  } while (position > 0 && is_continuation_byte(text[position]));
  return position;
}

bool assertion_holds(BtAssertion kind, Dialect dialect, std::string_view text, size_t position, size_t search_start) {
  switch (kind) {
    case BtAssertion::TextStart: return position == 0;
    case BtAssertion::TextEnd: return position == text.size();
    case BtAssertion::LineStart: return position == 0 || text[position - 1] == '\n';
    case BtAssertion::LineEnd: return position == text.size() || text[position] == '\n';
    // In "a\n" this holds at both 1 and 2, whereas `TextEnd` holds only at 2.
    case BtAssertion::TextEndOrFinalNewline: return position == text.size() || text.substr(position) == "\n";
    case BtAssertion::WordBoundary: return is_word_boundary(dialect, text, position);
    case BtAssertion::NotWordBoundary: return !is_word_boundary(dialect, text, position);
    case BtAssertion::SearchStart: return position == search_start;
  }
  // A new kind needs a case above, since arriving here is undefined behaviour.
  std::unreachable();
}

}  // namespace zop::re
