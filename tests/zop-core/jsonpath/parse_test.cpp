/*
 * Feeds query texts to the JSONPath parser and patterns to the I-Regexp translator, and checks
 * what they accept and refuse. For queries the whole error message is compared, with its offset,
 * so a parser that fails for another reason or at another place is noticed. Patterns are checked
 * for acceptance alone. Both have a limit on nesting, which is tested on either side of the edge.
 */
#include "zop-core/jsonpath/parse.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zop-core/jsonpath/iregexp.h"

namespace zop {
namespace {

// Folds success and failure into one string, so that a query wrongly accepted or refused shows up
// in the comparison with the reason given.
std::string outcome(std::string_view query) {
  const JsonPathResult<JsonPath> path = jsonpath_parse(query);
  return path ? "valid" : path.error();
}

TEST(JsonPathParse, AcceptsWellTypedQueries) {
  // As a literal in a comparison -0 is a number, although the next test refuses it as an index.
  // The count() call takes a query that may select many nodes, while value() reduces one to a
  // single value for length().
  for (const char* query : {"$[?@['a'][-1] == $.b]", "$[? ! match( @.a , 'x' )\t||\n(@..b) ]", "$[?-0 == 1.5E+3, *]",
                            "$..[?length(value(@.*)) >= count($..a)]", "$[?@ .a==null&&true!=false]"}) {
    EXPECT_EQ(outcome(query), "valid");
  }
}

TEST(JsonPathParse, ReportsEachErrorWhereItLies) {
  constexpr std::string_view NOT_COMPARABLE = "a comparison needs a literal, a singular query or a value function";
  constexpr std::string_view NO_PRIMARY = "expected a literal, a query or a function";
  constexpr std::string_view NO_LOW_HALF = "a high surrogate needs a low one";
  // Offsets count bytes from 0: in the unterminated string the backslash is at 5 because é takes
  // two bytes. Many errors are reported where reading stopped, not where the culprit begins: in
  // $[?1 && @ ] the literal 1 at offset 3 is at fault, but the offset is 9, behind the right
  // operand. The number 9007199254740992 is 2^53, one more than the largest integer allowed.
  const std::tuple<std::string_view, int, std::string_view> cases[] = {
      {" $", 0, "a query starts with '$'"},
      {"$ ", 1, "unexpected text"},
      {"$.1", 2, "expected a name or '*' after '.'"},
      {"$.. a", 3, "expected a name, '*' or '[' after '..'"},
      {"$[1 2]", 4, "expected ',' or ']'"},
      {"$[?(@) == 1]", 7, "expected ',' or ']'"},
      {"$[1, ]", 5, "expected a selector"},
      {"$[:-]", 4, "expected an integer"},
      {"$[01]", 3, "an integer has no leading zero"},
      {"$[-0]", 4, "-0 is not an integer here"},
      {"$[9007199254740992]", 18, "integer out of range"},
      {"$['é\\", 5, "unterminated string"},
      {"$['\n']", 4, "a control character in a string"},
      {R"($['\"'])", 5, "invalid escape"},
      {R"($['\é'])", 5, "invalid escape"},
      {R"($['\u12x'])", 7, "expected 4 hex digits"},
      {R"($['\udc00'])", 9, "a lone low surrogate"},
      {R"($['\ud800'])", 9, NO_LOW_HALF},
      {R"($['\ud800\n'])", 10, NO_LOW_HALF},
      {R"($['\ud800\u0041'])", 15, NO_LOW_HALF},
      {"$[?length(@) ]", 12, "a filter needs a logical expression"},
      {"$[?1 && @ ]", 9, "'&&' needs logical operands"},
      {"$[?@ || 1]", 9, "'||' needs logical operands"},
      {"$[?!true]", 8, "'!' needs a query, a logical function or '('"},
      {"$[?!!@]", 4, NO_PRIMARY},
      {"$[?@ == ]", 8, NO_PRIMARY},
      {"$[?@..a == 1]", 12, NOT_COMPARABLE},
      {"$[?1 == @[ 0]]", 13, NOT_COMPARABLE},
      {"$[?@[0,1] == 1]", 14, NOT_COMPARABLE},
      {"$[?match(@,@) == true]", 21, NOT_COMPARABLE},
      {"$[?(1)]", 6, "a parenthesized expression must be logical"},
      {"$[?(@ ]", 6, "expected ')'"},
      {"$[?-a]", 4, "expected a number"},
      {"$[?-01]", 5, "a number has no leading zero"},
      {"$[?1.e]", 5, "expected a digit after '.'"},
      {"$[?1e+]", 6, "expected a digit in the exponent"},
      {"$[?truex == 1]", 8, "unknown function 'truex'"},
      {"$[?null()]", 7, "unknown function 'null'"},
      {"$[?count (@)]", 8, "expected '(' after a function name"},
      {"$[?count(@ ", 11, "expected ')' after the arguments"},
      {"$[?count( )]", 11, "count() takes 1 argument(s)"},
      {"$[?count(1)]", 11, "an argument of count() has the wrong type"},
      {"$[?match(@,@.*)]", 15, "an argument of match() has the wrong type"},
  };
  for (const auto& [query, offset, message] : cases) {
    EXPECT_EQ(outcome(query), fmt::format("jsonpath: {} at offset {} in '{}'", message, offset, query));
  }
}

TEST(JsonPathParse, LimitsNesting) {
  const auto nested = [](size_t depth) {
    return "$[?" + std::string(depth, '(') + "@" + std::string(depth, ')') + "]";
  };
  EXPECT_EQ(outcome(nested(499)), "valid");
  // The query opens with three characters and 500 parentheses, so offset 503 is the @ inside them.
  EXPECT_TRUE(outcome(nested(500)).starts_with("jsonpath: expressions nest too deeply at offset 503"));
}

TEST(IRegexp, TakesOnlyItsOwnSyntax) {
  // Empty patterns and empty branches are valid.
  for (const char* pattern : {"", "|()|", "[--]", "[^-a-]", R"([\p{Lu}-]\P{C}{1,})", R"([\--\]]\^)", "a{2}b{2,3}"}) {
    EXPECT_TRUE(iregexp_to_regex(pattern)) << pattern;
  }
  // Much of this is ordinary in other dialects: \d, lazy quantifiers, (?:a) and a missing lower
  // bound. The caret may be escaped, as above, but the dollar sign may not.
  for (const char* pattern :
       {"[]",  "[^]", "[b-a]", "[a-c-e]", "[a-\\p{L}]", "[a",      "[[]",    "\\d",  "\\$", "\\", "a**",
        "a*?", "|*",  "(?:a)", "a{,3}",   "a{2",        "\\p{Cs}", "\\p{Lu", "\\pL", "(a",  "a)", "]"}) {
    EXPECT_FALSE(iregexp_to_regex(pattern)) << pattern;
  }
  EXPECT_TRUE(iregexp_to_regex(std::string(100, '(') + std::string(100, ')')));
  EXPECT_FALSE(iregexp_to_regex(std::string(101, '(') + std::string(101, ')')));
}

}  // namespace
}  // namespace zop
