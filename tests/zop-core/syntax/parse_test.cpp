/*
 * Parses small programs and compares each tree, written out as text, with the text expected. The
 * helper parsed() runs parse_program and gives either the error's text or the tree as Show renders
 * it, so trees and errors go through the same string comparison. Nest builds programs of a chosen
 * depth, which pins the exact count at which the parser refuses them. The last test leaves the
 * parser aside and checks which number representation parse_number_literal picks.
 */
#include "zop-core/syntax/parse.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "zop-core/syntax/number_literal.h"

namespace zop {
namespace {

using namespace syntax;

/// Shows a tree as nested lists, with '_' for what is absent.
struct Show {
  // The fold takes the items from left to right and hands each to the overload for its type, so
  // nested nodes render themselves. For -1 the call is list("neg", operand), which gives (neg 1).
  std::string list(std::string_view head, const auto&... items) const {
    std::string text = fmt::format("({}", head);
    ((text += " " + (*this)(items)), ...);
    return text + ")";
  }

  template <class T>
  std::string operator()(std::span<T> items) const {
    std::string text;
    // The separator goes in only once text holds something, so an empty span shows as [] and two
    // items as [a b].
    for (const T& item : items) text += (text.empty() ? "" : " ") + (*this)(item);
    return "[" + text + "]";
  }
  template <class T>
  std::string operator()(const T* item) const {
    // A null pointer stands for a part the program left out: "if a then b end" has no else branch
    // and shows as (if a b _).
    return item ? (*this)(*item) : "_";
  }
  std::string operator()(const std::optional<std::string_view>& text) const { return std::string(text.value_or("_")); }
  // Plain text shows bare, while a string Literal gets quotes. That tells the object key $b, shown
  // as b, from the key a, shown as 'a'.
  std::string operator()(std::string_view text) const { return std::string(text); }
  // The visit calls back into this struct with whichever alternative the variant holds, as do the
  // two below. A node type added to one of these variants therefore needs an overload here before
  // the test compiles.
  std::string operator()(const TextOrExpr& part) const { return std::visit(*this, part); }
  std::string operator()(const Expr& expr) const { return std::visit(*this, expr.node); }
  std::string operator()(const Pattern& pattern) const { return std::visit(*this, pattern.node); }
  std::string operator()(BinOpKind op) const {
    // The enumerator's value is the index, so these strings must stand in the order of BinOpKind;
    // an operator inserted in the middle of the enum would shift the names of those after it.
    return std::array{"+", "-", "*", "/", "%", "==", "!=", "<", "<=", ">", ">=", "set", "|", "//"}[size_t(op)];
  }
  std::string operator()(const Literal& n) const {
    if (n.value.is_null()) return "null";
    if (n.value.is_bool()) return fmt::format("{}", n.value.boolean());
    // Numbers are shown through a double, so 1.5e3 appears as 1500. Digits that a double can't
    // hold would not show here, which is why the NumberLiteral test inspects the value itself.
    return n.value.is_number() ? fmt::format("{}", n.value.to_double()) : fmt::format("'{}'", n.value.text());
  }

  std::string operator()(const Identity&) const { return "."; }
  std::string operator()(const RecurseAll&) const { return ".."; }
  std::string operator()(const StringInterp& n) const { return list("string", n.format, n.parts); }
  std::string operator()(const Format& n) const { return fmt::format("@{}", n.name); }
  std::string operator()(const Index& n) const { return list("index", n.target, n.key); }
  std::string operator()(const Slice& n) const { return list("slice", n.target, n.from, n.to); }
  std::string operator()(const Iterate& n) const { return list("each", n.target); }
  std::string operator()(const Try& n) const { return list("try", n.body, n.handler); }
  std::string operator()(const ArrayCons& n) const { return list("array", n.body); }
  std::string operator()(const ObjectCons& n) const { return list("object", n.entries); }
  std::string operator()(const Neg& n) const { return list("neg", n.operand); }
  std::string operator()(const Pipe& n) const { return list("|", n.left, n.right); }
  std::string operator()(const Comma& n) const { return list(",", n.left, n.right); }
  std::string operator()(const BinOp& n) const { return list((*this)(n.op), n.left, n.right); }
  std::string operator()(const And& n) const { return list("and", n.left, n.right); }
  std::string operator()(const Or& n) const { return list("or", n.left, n.right); }
  std::string operator()(const Alternative& n) const { return list("//", n.left, n.right); }
  // The sign comes from the operator table: "+" gives +=, "|" gives |=, and plain assignment,
  // listed there as "set", gives set=.
  std::string operator()(const Assign& n) const { return list((*this)(n.op) + "=", n.left, n.right); }
  std::string operator()(const If& n) const { return list("if", n.condition, n.then, n.otherwise); }
  std::string operator()(const Reduce& n) const { return list("reduce", n.source, n.pattern, n.init, n.update); }
  std::string operator()(const Foreach& n) const {
    // The form with two filters in its parentheses has no extract and ends in _, which keeps it
    // apart from the form with three.
    return list("foreach", n.source, n.pattern, n.init, n.update, n.extract);
  }
  std::string operator()(const Destructure& n) const { return list("as", n.source, n.patterns, n.body); }
  // Here a definition inside a filter is shown with the filter that follows it, so the expected
  // text reveals how far the definition's scope reaches.
  std::string operator()(const FuncDef& n) const { return list("let", n.definition, n.rest); }
  std::string operator()(const FuncCall& n) const {
    // A call without arguments shows as its name alone, so f(1) gives f[1] but f gives f, with no
    // empty brackets.
    return std::string(n.name) + (n.arguments.empty() ? "" : (*this)(n.arguments));
  }
  std::string operator()(const Var& n) const { return fmt::format("${}", n.name); }
  std::string operator()(const Label& n) const { return list("label", n.name, n.body); }
  std::string operator()(const Break& n) const { return list("break", n.name); }
  std::string operator()(const Loc& n) const { return fmt::format("line{}", n.line); }
  std::string operator()(const VarPattern& n) const { return fmt::format("${}", n.name); }
  std::string operator()(const ArrayPattern& n) const { return (*this)(n.items); }
  std::string operator()(const ObjectPattern& n) const { return list("members", n.members); }
  std::string operator()(const ObjectEntry& n) const { return (*this)(n.key) + ":" + (*this)(n.value); }
  std::string operator()(const PatternMember& n) const { return (*this)(n.key) + ":" + (*this)(n.pattern); }
  std::string operator()(const FunctionDef& n) const { return list("def", n.name, n.params, n.body); }
  std::string operator()(const Import& n) const { return list("import", n.path, n.alias, n.metadata); }
};

std::string parsed(std::string_view text) {
  const SyntaxResult<Program> program = parse_program(std::string(text));
  if (!program) return program.error().text();
  // With nothing but a main filter the program wrapper is dropped, which keeps most expected texts
  // short. The main filter can itself be absent, as in a program that is only a comment, and then
  // shows as _.
  if (!program->module && program->imports.empty() && program->definitions.empty()) return Show()(program->main);
  return Show().list("program", program->module, program->imports, program->definitions, program->main);
}

void expect_parsed(std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(Parse, Tokens) {
  expect_parsed({
      {" \f# only a comment", "_"},
      {"1 # x\\\n+ 1", "1"},
      {"1 # x\\\\\n+ 2 #\\", "(+ 1 2)"},
      {".5, 1., 1.5e3, 1E+2", "(, (, (, 0.5 1) 1500) 100)"},
      {"$ # here\n x::y + a::b::c", "(+ $x::y a::b::c)"},
      {".if.end", "(index (index . 'if') 'end')"},
      {"a? //b", "(// (try a _) b)"},
      {R"("\"\\\/\b\f\n\r\t\u00e9")", "'\"\\/\b\f\n\r\té'"},
      {R"("\ud83d\ude00 \ud83dx \ud83d\u0041 \udc00")", "'😀 \uFFFDx \uFFFDA \uFFFD'"},
  });
}

// The expected grouping fixes both precedence and associativity: commas, sums and products group
// to the left, pipes, assignments and // to the right. Assignment binds tighter than //, so "a //
// b or c = d" assigns to (or b c). A definition takes in everything to its right, even after a +:
// in "1 + def f: 2; f, 3" the comma belongs to the definition's body.
TEST(Parse, Operators) {
  expect_parsed({
      {"1, 2 | 3, 4 | 5", "(| (, 1 2) (| (, 3 4) 5))"},
      {"a and b or c and d or e", "(or (or (and a b) (and c d)) e)"},
      {"8 - 4 - 2 * 3 % 5 / --1 <= 0", "(<= (- (- 8 4) (/ (% (* 2 3) 5) (neg (neg 1)))) 0)"},
      {"a == b, a != b, a < b, a > b, a >= b", "(, (, (, (, (== a b) (!= a b)) (< a b)) (> a b)) (>= a b))"},
      {"a = b |= c += d -= e", "(set= a (|= b (+= c (-= d e))))"},
      {"a *= b /= c %= d //= e // f", "(*= a (/= b (%= c (//= d (// e f)))))"},
      {"a // b or c = d", "(// a (set= (or b c) d))"},
      {"1 | def f: 2; f | f", "(| 1 (let (def f [] 2) (| f f)))"},
      {"1 + def f: 2; f, 3", "(+ 1 (let (def f [] 2) (, f 3)))"},
  });
}

TEST(Parse, TermsAndSuffixes) {
  expect_parsed({
      {R"(."a".b."c".["d"][]?)", "(try (each (index (index (index (index . 'a') 'b') 'c') 'd')) _)"},
      {"-..[1:][:2][3:4]", "(neg (slice (slice (slice .. 1 _) _ 2) 3 4))"},
      {"[], [null, true(1)]", "(, (array _) (array (, null true[1])))"},
      {"f(1, 2; false; 4; 5; 6)", "f[(, 1 2) false 4 5 6]"},
      {"if a then b elif c then d else e end", "(if a b (if c d e))"},
      {"if a then b end.c", "(index (if a b _) 'c')"},
      {"try -a catch b + 1", "(+ (try (neg a) b) 1)"},
      {"try . as $x | $x, 1", "(as (try . _) [$x] (, $x 1))"},
      {"reduce .[] as $x (0; 1)", "(reduce (each .) $x 0 1)"},
      {"foreach a as [$x] (0; 1), foreach a as $x (0; 1; 2)", "(, (foreach a [$x] 0 1 _) (foreach a $x 0 1 2))"},
      {"label $out | 1, break $out", "(label out (, 1 (break out)))"},
      {R"(. as [$a, [$b]] ?// {$c, $d: $e, if: $f, "g": $g, (h): $h} | 1)",
       "(as . [[$a [$b]] (members [c:_ d:$e 'if':$f 'g':$g h:$h])] 1)"},
      {"$__loc__\n\n| \"\\($__loc__)\"\n", "(| line3 (string _ [line4]))"},
  });
}

// A string without interpolation is a plain literal, while one with it, or with a format in front,
// becomes a string node with a list of parts. A key may stand without a value, which shows as _,
// except for $__loc__, which gets its file and line filled in as an object.
TEST(Parse, StringsAndObjects) {
  expect_parsed({
      {R"("")", "''"},
      {R"x("a\((1))b\("\(2)\(3)")")x", "(string _ [a 1 b (string _ [2 3])])"},
      {R"(@sh, @sh "x")", "(, @sh (string sh [x]))"},
      {"{}", "(object [])"},
      {R"({a, $b, if: 1 | 2, $c: 3, (4, 5): 6, 7: 8, @sh, @sh "x": 9})",
       "(object ['a':_ b:_ 'if':(| 1 2) c:3 (, 4 5):6 7:8 @sh:_ (string sh [x]):9])"},
      {"\n{$__loc__}", "(object ['__loc__':(object ['file':'<top-level>' 'line':2])])"},
  });
}

// A program that only defines functions is valid and has no main filter. An include differs from
// an import in the tree only by its missing alias, and the alias of a data import keeps its $.
TEST(Parse, Programs) {
  expect_parsed({
      {"def if($a; b): 1;", "(program _ [] [(def if [$a b] 1)] _)"},
      {R"(module 1; import "m" as m; include "n" 2; import "d" as $d 3; def f: 4; .)",
       "(program 1 [(import m m _) (import n _ 2) (import d $d 3)] [(def f [] 4)] .)"},
  });
}

TEST(Parse, LexicalErrorsComeFirst) {
  expect_parsed({
      {") $ 1", "syntax error: $ needs a name at offset 2"},
      {"@ x", "syntax error: @ needs a format name at offset 0"},
      {"a é", "syntax error: unexpected character 'é' at offset 2"},
      {"!", "syntax error: unexpected character '!' at offset 0"},
      {R"(1 "a\(2)b)", "unterminated string literal at offset 2"},
      {R"("a\)", "unterminated string literal at offset 0"},
      {R"("a\q")", "invalid escape in string literal at offset 2"},
      {R"("\u12G4")", "invalid \\u escape at offset 3"},
      {R"("\ud83d\u1)", "invalid \\u escape at offset 9"},
      {R"("\((1))", "unterminated string interpolation at offset 6"},
  });
}

// The offset is where the unexpected token starts, or the length of the text when the program ends
// too soon. Several cases depend on how tokens are cut: "1e" is the number 1 followed by the name
// e, and "a?//b" holds the single token ?//, unlike "a? //b" above, which parses. Comparisons
// don't chain, so the second < is what is unexpected.
TEST(Parse, ErrorsNameWhatWasExpectedAndFound) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1 < 2 < 3", "end of program, found '<' at offset 6"},
      {"1e", "end of program, found 'e' at offset 1"},
      {"a?//b", "end of program, found '?//' at offset 1"},
      {"(1 ", "')', found end of program at offset 3"},
      {"[1 $ x]", "']', found '$x' at offset 3"},
      {"then", "an expression, found 'then' at offset 0"},
      {"f()", "an expression, found ')' at offset 2"},
      {".[:]", "an expression, found ']' at offset 3"},
      {".a.", "a field name, string or '[' after '.', found '.' at offset 2"},
      {"if 1 \"a\"", "'then', found string at offset 5"},
      {"if 1 then 2 else 3", "'end', found end of program at offset 18"},
      {"reduce . as $x (0; 1; 2)", "')', found ';' at offset 20"},
      {"label out", "'$name' after label, found 'out' at offset 6"},
      {"break @a", "'$name' after break, found '@a' at offset 6"},
      {R"x("\(1 2)")x", "')' to close the interpolation, found '2' at offset 5"},
      {R"x("\()\("")" + 1)x", "an expression, found end of program at offset 11"},
      {"{a: 1,}", "an object key, found '}' at offset 6"},
      {"{.a}", "an object key, found '.a' at offset 1"},
      {"{$__loc__: 1}", "'}', found ':' at offset 9"},
      {". as [] | 1", "a pattern in '[ ]', found '|' at offset 8"},
      {". as 1", "a pattern ($name, [...] or {...}), found '1' at offset 5"},
      {". as {a}", "':' and a pattern, found '}' at offset 7"},
      {". as {1: $x}", "an object pattern key, found '1' at offset 6"},
      {". as $x", "'|', found end of program at offset 7"},
      {"def (x): 1;", "a function name, found '(' at offset 4"},
      {"def f(): 1;", "a parameter name, found ')' at offset 6"},
      {"import m as m;", "a module path string, found 'm' at offset 7"},
      {R"x(import "\(1)" as m;)x", "a constant module path, found 'as' at offset 14"},
      {R"(import "m" as 1;)", "a module alias, found '1' at offset 14"},
  };
  for (const auto& [text, expected] : cases) {
    // The table leaves out the opening words that its messages share, and they are put back here.
    EXPECT_EQ(parsed(text), fmt::format("syntax error: expected {}", expected)) << text;
  }
}

/// `core` inside `count` pairs of `open` and `close`, between `prefix` and `suffix`.
struct Nest {
  // Cases fill these fields by position, so their order matters; the three with defaults may be
  // left off the end.
  std::string_view open, core, close = "", prefix = "", suffix = "";

  // With open "(", core "1", close ")", prefix "def f: " and suffix "; f", a count of 2 gives "def
  // f: ((1)); f". Without a close, "1+" around "1" gives "1+1+1".
  SyntaxResult<Program> parse(size_t count) const {
    std::string text(prefix);
    for (size_t i = 0; i < count; ++i) text += open;
    text += core;
    for (size_t i = 0; i < count; ++i) text += close;
    return parse_program(text.append(suffix));
  }
};

// Each case is parsed at its deepest count and again one level deeper, so a limit that moved by
// one in either direction would fail.
TEST(Parse, NestingIsLimited) {
  const struct {
    Nest nest;
    size_t deepest;  ///< the most pairs that parse
  } cases[] = {
      {Nest{"(", "1", ")"}, MAX_NESTING - 1},
      {Nest{"1+", "1"}, MAX_NESTING - 1},
      {Nest{"1|", "1"}, MAX_NESTING - 1},
      {Nest{"-", "1"}, MAX_NESTING - 1},
      {Nest{"a=", "1"}, MAX_NESTING - 1},
      {Nest{"\"\\(", "1", ")\""}, MAX_NESTING - 1},
      // A definition at the top of a program starts where the main filter does, and every one inside a filter is a
      // level deeper than that filter.
      {Nest{"(", "1", ")", "def f: ", "; f"}, MAX_NESTING - 1},
      {Nest{"(", "1", ")", "def f: 1; def g: ", "; g"}, MAX_NESTING - 1},
      {Nest{"(", "1", ")", "def g: def f: ", "; f; g"}, MAX_NESTING - 2},
      {Nest{"(", "1", ")", "1 | def f: ", "; f"}, MAX_NESTING - 3},
      {Nest{"(", "1", ")", "[def f: ", "; f]"}, MAX_NESTING - 3},
      {Nest{"def f:", "1", ";1"}, MAX_NESTING},
  };
  for (const auto& [nest, deepest] : cases) {
    SCOPED_TRACE(fmt::format("{}{}{}", nest.prefix, nest.open, nest.suffix));
    EXPECT_TRUE(nest.parse(deepest));
    const SyntaxResult<Program> deeper = nest.parse(deepest + 1);
    ASSERT_FALSE(deeper);
    // Only the message is compared, because the offset differs from case to case.
    EXPECT_EQ(deeper.error().message, "syntax error: the program nests too deeply");
  }
  // A product on the right of a sum stays counted until the sum ends: in 1*1+1*1+...+1 every operator after the
  // first product is one more level.
  EXPECT_TRUE((Nest{"1*1+", "1"}.parse(MAX_NESTING / 2)));
  const SyntaxResult<Program> products = Nest{"1*1+", "1"}.parse(MAX_NESTING / 2 + 1);
  ASSERT_FALSE(products);
  // Each "1*1+" is 4 characters long, so the last one opens at 4 * (MAX_NESTING / 2). The 2 more
  // lead past its "1*" to the right operand of the product, where the limit is hit.
  EXPECT_EQ(products.error().text(),
            fmt::format("syntax error: the program nests too deeply at offset {}", 4 * (MAX_NESTING / 2) + 2));
  // These go far beyond the limit through other routes: interpolations, operands of try, array
  // patterns and elif chains. The elif program also breaks off without its end, so the nesting
  // error has to come before the parser reaches that gap.
  for (const Nest& nest : {Nest{"\"\\(", "1", ")\""}, Nest{"-", "1", "", "try "}, Nest{"[", "$a", "]", ". as "},
                           Nest{"1 then 2 elif ", "", "", "if "}}) {
    EXPECT_EQ(nest.parse(100'000).error().message, "syntax error: the program nests too deeply") << nest.open;
  }
}

// The first program puts 500'000 suffixes on one term, five times the count at which the nests
// above are refused, so suffixes in a row don't add levels. In the second, each index holds the
// next: a count of 2 gives ".[.[1]]".
TEST(Parse, SuffixesAreNotLimited) {
  EXPECT_TRUE((Nest{"", ".", "?"}.parse(500'000)));
  EXPECT_TRUE((Nest{".[", "1", "]"}.parse(30'000)));
  EXPECT_TRUE((Nest{". as $x|", "1"}.parse(30'000)));
}

TEST(NumberLiteral, KeepsWhatADoubleWouldLose) {
  // The label in front names the representation chosen, which the digits alone would not reveal.
  // Once bignum and double are ruled out, the value is an integer, signed or unsigned.
  const auto read = [](std::string_view text) {
    const Value value = parse_number_literal(text);
    if (value.is_bignum()) return fmt::format("big {}", value.text());
    if (value.is_f64()) return fmt::format("double {}", value.f64());
    return value.number_kind() == NumberKind::Signed ? fmt::format("int {}", value.i64())
                                                     : fmt::format("uint {}", value.u64());
  };
  // 9007199254740992 is 2 to the power 53 and stays a double; the integer after it has no double
  // of its own and becomes an int. The largest unsigned 64-bit value is too big for a signed one
  // and becomes a uint, and one more makes a bignum, whose text loses the leading zeros. Spelling
  // counts too: 1.50 keeps its final zero as a bignum.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"9007199254740992", "double 9007199254740992"},
      {"+9007199254740993", "int 9007199254740993"},
      {"-9223372036854775808", "int -9223372036854775808"},
      {"18446744073709551615", "uint 18446744073709551615"},
      {"0018446744073709551616", "big 18446744073709551616"},
      {"-100000000000000000000", "double -1e+20"},
      {"-0", "double -0"},
      {"0.1", "double 0.1"},
      {"1e2", "double 100"},
      {"1e1000", "double inf"},
      {"100000000000000000000000e0", "double 1e+23"},
      {"1.50", "big 1.50"},
      {"-1e-5", "big -0.00001"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

}  // namespace
}  // namespace zop
