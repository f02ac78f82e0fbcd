// The three machines, each run directly on the same generated patterns and subjects.
#include <gtest/gtest.h>

#include <random>

#include "platform/bytes.h"
#include "platform/utf8.h"
#include "zop-core/re/ascii_stand_ins.h"
#include "zop-core/re/backtrack.h"
#include "zop-core/re/re2_program.h"
#include "zop-core/re/thread_list.h"

namespace zop::re {
namespace {

using Groups = std::vector<std::optional<Span>>;

// Builds random patterns and subjects from a small alphabet, so that matches are frequent. The
// depth passed from alternation to item and back falls by one per group, which limits nesting to
// three.
class Generator {
 public:
  std::string pattern() { return pick({"", "", "", "(?i)", "(?m)", "(?s)"}) + alternation(3); }

  std::string subject() {
    const bool ascii = random_() % 2;
    std::string text;
    for (size_t left = random_() % 9; left > 0; --left) {
      text += pick(
          {"a", "a", "a", "b", "b", "A", "1", " ", "\n", ascii ? "c" : "é", ascii ? "-" : "É", ascii ? "B" : "😀"});
    }
    return text;
  }

 private:
  // Choices are equally likely, so repeating one in the list raises its share: half the patterns
  // start without a flag.
  std::string pick(std::initializer_list<const char*> choices) { return choices.begin()[random_() % choices.size()]; }

  std::string alternation(int depth) {
    std::string text;
    // Zero items are possible, which gives empty branches and groups.
    for (size_t left = random_() % 4; left > 0; --left) text += item(depth);
    return random_() % 3 == 0 ? text + "|" + alternation(depth) : text;
  }

  std::string item(int depth) {
    // Assertions return early and so do not get a quantifier.
    if (random_() % 8 == 0) return pick({"^", "$", "\\b", "\\B"});
    std::string text = pick({"a", "a", "b", "A", "é", ".", "[ab]", "[Aa]", "[^a]", "[a-é&&[^b]]", "\\d", "\\S", "\\n"});
    if (depth > 0 && random_() % 3 == 0) {
      text = pick({"(", "(", "(?:", "(?:", "(?i:"});
      text += alternation(depth - 1) + ")";
    }
    if (random_() % 2 == 0) return text;
    return text + pick({"*", "+", "?", "*?", "+?", "??", "{2}", "{,2}", "{1,3}?", "{2,}", "{0}"});
  }

  // The fixed seed brings a failing round back on the next run.
  std::mt19937 random_{1};
};

// The thread list and RE2 agree on every match and every group; so does backtracking, but for loops over bodies that
// can match nothing, whose empty turns it refuses.
TEST(RegexMachines, Agree) {
  Generator generate;
  size_t compared_with_re2 = 0;
  size_t compared_with_stand_ins = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string pattern = generate.pattern();
    SyntaxTree tree = parse_pattern(pattern, {}).value();
    merge_operator_loops(tree);  // as for every plain pattern
    std::vector<CodeSet> classes;
    for (const CharClass& char_class : tree.classes) classes.push_back(resolve_class(char_class));
    ThreadList threads(compile_tree(tree, Dialect::Linear).value(), classes);
    // The second form is for ASCII text only; a form is empty where RE2 cannot take the pattern.
    const std::optional<Re2Program> forms[] = {Re2Program::compile(tree, classes, false),
                                               Re2Program::compile(tree, classes, true)};
    const BacktrackRegex backtracking = bt_compile(tree).value();
    AsciiStandIns stand_ins(tree, classes);
    const size_t group_count = tree.capture_names.size();

    for (int i = 0; i < 12; ++i) {
      const std::string text = generate.subject();
      // A third of the searches begin behind the first character, whose decoded length keeps the
      // start from falling inside a UTF-8 sequence.
      const size_t start = i % 3 == 0 && !text.empty() ? decode_utf8(text).length : 0;
      SCOPED_TRACE(testing::Message() << pattern << " on \"" << text << "\" from " << start);
      Groups expected(group_count);
      const bool found = threads.search(text, start, expected);
      // Without room for groups the search reports only whether there is a match, and that answer
      // must not change.
      ASSERT_EQ(threads.search(text, start, {}), found);
      if (found) {
        Groups filled(group_count);
        // Given just the span of the whole match, this must recover the same groups as the full
        // search.
        threads.fill_groups(text, *expected.front(), filled);
        ASSERT_EQ(filled, expected);
      }

      for (const std::optional<Re2Program>& form : std::span(forms).first(is_ascii(text) ? 2 : 1)) {
        if (!form) continue;
        Groups groups(expected.size());
        ASSERT_EQ(form->search(text, start, {}), found);
        form->search(text, start, groups);
        ASSERT_EQ(groups, expected);
        ++compared_with_re2;
      }
      const std::optional<std::string> translated = stand_ins.translate(text);
      if (forms[1] && translated && !is_ascii(text)) {
        // Translation puts one ASCII byte in place of a code point, so offsets into the translated
        // text count code points, not bytes.
        ASSERT_EQ(translated->size(), count_code_points(text));
        const size_t translated_start = count_code_points(std::string_view(text).substr(0, start));
        Groups groups(expected.size());
        ASSERT_EQ(forms[1]->search(*translated, translated_start, groups), found);
        if (found) {
          // Byte offsets are converted before comparing: in "éa" a match on the a starts at byte 2
          // but at code point 1.
          ASSERT_EQ(groups.front()->start,
                    count_code_points(std::string_view(text).substr(0, expected.front()->start)));
        }
        ++compared_with_stand_ins;
      }
      if (threads.program().has_empty_loop) continue;
      Groups groups(expected.size());
      const RegexResult<bool> backtracked = bt_search(backtracking, text, start, groups);
      if (!backtracked) continue;  // too many steps
      ASSERT_EQ(*backtracked, found);
      ASSERT_EQ(groups, expected);
    }
  }
  // Comparisons are skipped where a form or translation is absent. These minimums, out of 48,000
  // subjects, keep the test from passing with little compared.
  EXPECT_GT(compared_with_re2, 40'000);
  EXPECT_GT(compared_with_stand_ins, 5'000);
}

}  // namespace
}  // namespace zop::re
