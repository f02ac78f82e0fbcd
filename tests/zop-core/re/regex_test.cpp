#include "zop-core/re/regex.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/utf8.h"

namespace zop {
namespace {

std::string repeated(std::string_view text, size_t count) {
  std::string all;
  while (count-- > 0) all += text;
  return all;
}

/// The first match as "offset:text" with "|text" or "|-" for each group; or "none"; or the error.
std::string first_match(std::string_view pattern, std::string_view text, size_t start = 0) {
  const RegexResult<Regex> regex = Regex::compile(pattern);
  if (!regex) return regex.error();
  std::vector<std::optional<Span>> groups(regex->group_names().size());
  const RegexResult<bool> found = regex->search({text, is_ascii(text)}, start, groups);
  if (!found) return found.error();
  if (!*found) return "none";
  std::string shown = fmt::format("{}:{}", groups[0]->start, groups[0]->in(text));
  for (const std::optional<Span>& group : std::span(groups).subspan(1)) {
    shown += fmt::format("|{}", group ? group->in(text) : "-");
  }
  return shown;
}

struct Case {
  std::string pattern;
  std::string text;
  std::string expected;
};

void check(std::initializer_list<Case> cases, const std::string& prefix = "") {
  for (const Case& c : cases) {
    EXPECT_EQ(first_match(prefix + c.pattern, c.text), c.expected) << prefix << c.pattern.substr(0, 80);
  }
}

/// An empty look-ahead changes nothing but the machine.
void check_both_dialects(std::initializer_list<Case> cases) {
  check(cases);
  check(cases, "(?=)");
}

TEST(Regex, ReadsTheSyntax) {
  check_both_dialects({
      {"", "", "0:"},
      {"a|ab", "cab", "1:a"},
      {"é(.)(z)?", "éx", "0:éx|x|-"},
      {"a{,3}", "aaaa", "0:aaa"},
      {"a{2}{3}", "aaaaaaa", "0:aaaaaa"},
      {"a{2,}?", "aaaa", "0:aa"},
      {"a*??b", "aab", "0:aab"},
      {"a{,}a{ 2}a{99999999999}]}", "a{,}a{ 2}a{99999999999}]}", "0:a{,}a{ 2}a{99999999999}]}"},
      {"(^)+a(?#c)b", "ab", "0:ab|"},
      {"(?<1x>a)(?'é'b)(?P<n>c)", "abc", "0:abc|a|b|c"},
      {R"(\0101\x41\x{42}\u00e9\e\.\é)", "\b1ABé\x1B.é", "0:\b1ABé\x1B.é"},
      {"(?:x(?i)a|b)", "B", "0:B"},
      {"((?i)a)b", "ABAb", "2:Ab|A"},
      {"(?i)a(?-i:b)", "ABAb", "2:Ab"},
      {"(?x) a\u2003+ # one or more\n [ ]\\ b", "aa  b", "0:aa  b"},
      {"a.", "a\nab", "2:ab"},
      {"(?s)a.", "a\nab", "0:a\n"},
      {"$", "a\n", "2:"},
      {"(?m)^b$", "a\nb\nc", "2:b"},
      {R"(\bé)", "aé é", "4:é"},
      {R"(x\b)", "x_ xé", "none"},
      {R"(\B)", "é", "none"},
      {"(?i)ß\u212A", "\u1E9Ek", "0:\u1E9Ek"},
      {"(?i)\u212A", "K", "0:K"},
      {"(?:a|[Aa])", "A", "0:A"},
      {"(?:[Kk]|x)", "\u212A", "none"},
      {"(?:a{1001})+", repeated("a", 2003), "0:" + repeated("a", 2002)},
  });
}

TEST(Regex, ReadsClasses) {
  check_both_dialects({
      {"[]a]+", "x]a", "1:]a"},
      {"[^]]", "]é", "1:é"},
      {R"([a-]+[\d-z]+)", "-a1-zy", "0:-a1-z"},
      {"[a-z&&[^aeiou]]+", "aébcde", "3:bcd"},
      {"[&&a]", "a&", "none"},
      {"[^&&a][a&b]", "a&", "0:a&"},
      {"[[:alpha:]]+[[:^digit:]]", "1éa\u0663", "1:éa\u0663"},
      {"[[:foo:]]", "foo:[]", "none"},
      {"[[:a:b:]]+", "[a:b]", "1:a:b"},
      {"[[:punct:]][[:graph:]][[:print:]][[:cntrl:]][[:blank:]]", "~é \u0085\t", "0:~é \u0085\t"},
      {R"([\x41-\x43\b]+)", "DAC\b", "1:AC\b"},
      {R"(\h+\H\s\S\W\D)", "gfF0g\u3000é-x", "1:fF0g\u3000é-x"},
      {"(?i)[^a][a-c][k]", "ABkbB\u212A", "3:bB\u212A"},
      {R"(\p{Lu}\P{L}\pN\p{Greek}\p{sc=Hani}\p{^ white-space})", "aÉ!½λ中x", "1:É!½λ中x"},
      {R"([\p{Emoji_Presentation}\p{Cn}]+)", "a😀\U0010FFFF", "1:😀\U0010FFFF"},
  });
}

TEST(Regex, DialectsDifferInCorners) {
  check({
      {R"(\d+)", "½\u0663", "2:\u0663"},
      {R"((?=)\d+)", "½\u0663", "0:½\u0663"},
      {R"(\w+)", "²e\u0301‿", "2:e\u0301‿"},
      {R"((?=)\w+)", "²e\u0301‿", "0:²e"},
      {"(?i)σ", "ς", "0:ς"},
      {"(?=)(?i)σ", "ς", "none"},
      {"(?i)[S]", "ß", "none"},
      {"(?=)(?i)[S]", "ß", "0:ß"},
      {"(|a)+", "aa", "0:|"},
      {"(?=)(|a)+", "aa", "0:aa|a"},
  });
}

TEST(Regex, Backtracks) {
  check({
      {"(?<=éb|cd)c", "bcébc", "5:c"},
      {"(?<=(a+))b", "aaab", "3:b|a"},
      {"(?<!a)b", "ab", "none"},
      {"(?<!aa)b", "ab", "1:b"},
      {"(?=(a))a", "a", "0:a|a"},
      {"(?!(a))b", "ab", "1:b|-"},
      {"(?!(a))|a", "a", "0:a|-"},
      {"(?>(a)+)x|a", "aa", "0:a|-"},
      {"(?>a|ab)c", "abc", "none"},
      {"a++a", "aaa", "none"},
      {R"((a)|\1b)", "b", "none"},
      {R"((?i)(aé)\1)", "aéAÉ", "0:aéAÉ|aé"},
      {R"((?<x>a)(?<x>b)\k<x>\k'+1')", "abba", "0:abba|a|b"},
      {R"(\k<0>)", "a", "none"},
      {R"(\Z)", "a\n", "1:"},
      {R"(\Gb)", "ab", "none"},
      {"(?=a)(a+)+b", repeated("a", 40), "regex match is too complex (backtracking limit reached)"},
  });
}

TEST(Regex, SeesTheTextBeforeTheStart) {
  EXPECT_EQ(first_match(R"(\Gb)", "ab", 1), "1:b");
  EXPECT_EQ(first_match("(?<=a)b", "ab", 1), "1:b");
  EXPECT_EQ(first_match(R"(^b|\bb)", "ab", 1), "none");
  EXPECT_EQ(first_match(R"(^b|\bb)", "éb", 2), "none");
}

TEST(Regex, GivesNoneBeyondItsGroups) {
  for (const std::string_view pattern : {"(a)", "(?=a)(a)", R"((a)\1?)"}) {
    std::vector<std::optional<Span>> groups(4, Span{9, 9});
    ASSERT_TRUE(Regex::compile(pattern)->search({"a", true}, 0, groups).value());
    EXPECT_EQ(groups, (std::vector<std::optional<Span>>{Span{0, 1}, Span{0, 1}, std::nullopt, std::nullopt}));
  }
}

TEST(Regex, ReportsMistakes) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"(a", "end pattern with unmatched parenthesis at offset 2"},
      {"(?#a", "end pattern with unmatched parenthesis at offset 4"},
      {"é)", "unmatched close parenthesis at offset 1"},
      {"*a", "target of repeat operator is not specified at offset 1"},
      {"^*?", "target of repeat operator is invalid at offset 2"},
      {"(?#c)+", "target of repeat operator is invalid at offset 6"},
      {"a{2,1}?", "upper bound below lower bound in repeat at offset 7"},
      {"a{100001}", "too big number for repeat range at offset 9"},
      {"a\\", "end pattern at escape at offset 2"},
      {"\\q", "undefined escape \\q at offset 2"},
      {"\\x{110000}", "invalid code point value at offset 9"},
      {"\\uD800", "invalid code point value at offset 6"},
      {"\\x{41", "invalid code point value at offset 5"},
      {"\\p{Elvish}", "invalid character property name at offset 10"},
      {"\\p{sc=Lu}", "invalid character property name at offset 9"},
      {"\\kx", "invalid backref at offset 2"},
      {"\\k<x", "invalid backref at offset 4"},
      {"\\99999999999999999999", "invalid backref number/name at offset 21"},
      {"(a)\\2", "invalid backref number/name"},
      {"(a)\\k<>", "undefined name reference"},
      {"(?<a-b>a)", "invalid group name at offset 7"},
      {"(?ix", "undefined group option at offset 2"},
      {"(?P=a)", "undefined group option at offset 3"},
      {"[]", "premature end of char-class at offset 2"},
      {"[a-", "premature end of char-class at offset 3"},
      {"[z-a]", "empty range in char class at offset 4"},
      {"[a-\\d]", "char-class value at end of range at offset 5"},
      {"[\\1]", "undefined escape \\1 in char-class at offset 3"},
      {repeated("(", 1001), "groups nest too deeply at offset 1001"},
      {repeated("(", 999) + "[[a]]", "classes nest too deeply at offset 1001"},
      {"(a{1000}){1000}", "Compiled regex exceeds size limit of 10485760 bytes."},
      {"(?=a)(a{1000}){1000}", "regex is too big"},
  };
  for (const auto& [pattern, message] : cases) EXPECT_EQ(first_match(pattern, ""), message) << pattern;
}

TEST(Regex, PlainPatternsNeverBacktrack) {
  check({
      {R"(^(\w+\s?)*$)", repeated("some words ", 500) + "!", "none"},
      {R"(^(\w+\s?)*\b$)", repeated("café noir ", 500) + "!", "none"},
      {"(a+)+b{1001}", repeated("a", 5000), "none"},
  });
}

// Too large for RE2, these run on the thread list, which finds what RE2 would.
TEST(Regex, RunsLargePlainPatternsInLinearTime) {
  check({
      {"(a+)+b(?:c?){60000}", repeated("a", 40), "none"},
      {"(|a)+(?:b?){60000}", "aa", "0:|"},
      {"(?:(?:a+){4}){100000}", "aaa", "none"},
      {"(.*?)+a(?:b?){2000}", "caa acabcc", "0:ca|c"},
      {R"(\B(?:é?){1000}x)", repeated("é", 5'000), "none"},
  });
}

// Searches that would take minutes are refused before they start; those that take seconds end.
TEST(Regex, EndsHostileSearches) {
  const std::string million = repeated("a", 999'999);
  check({
      {million, "b" + million, "1:" + million},
      {million, repeated("a", 999'998) + "b" + million, "999999:" + million},
      {"a{100000}", repeated("a", 200'000), "regex is too large to search a text of this length"},
      {"a{1001}b", repeated("a", 20'000), "none"},
      {R"((a|ab|b)*\1c)", repeated("ab", 30'000), "regex match is too complex (backtracking limit reached)"},
  });
}

// Wherever the pattern runs, the match that RE2 finds wins: a loop's turn that matches nothing is taken, a group keeps
// what an earlier turn caught, and an alternation is tried in order whatever its size. An empty match RE2 refuses to
// repeat stands first; a long one RE2 cannot take runs on the thread list; many groups are found over the match.
TEST(Regex, AnswersAsRe2Does) {
  const std::string words = [] {
    std::string all = "ca|c";
    for (int i = 0; i < 20'000; ++i) all += fmt::format("|w{}x", i);
    return all;
  }();
  for (const std::string& prefix : {std::string(), std::string("(?:){1001}"), repeated("()", 300)}) {
    SCOPED_TRACE(prefix.substr(0, 20));
    const std::string groups = prefix.starts_with("()") ? repeated("|", 300) : "";
    check(
        {
            {"(.*?)+a", "caa acabcc", "0:ca" + groups + "|c"},
            {"(?:.*?)+a", "caa acabcc", "0:ca" + groups},
            {"(?:b*.*?)+a", "caa acabcc", "0:ca" + groups},
            {"(|a)+", "aa", "0:" + groups + "|"},
            {"(a*)+b", "aab", "0:aab" + groups + "|aa"},
            {"(a|b*)*c", "abbc", "0:abbc" + groups + "|bb"},
            {"(a*?)*?b", "aab", "0:aab" + groups + "|aa"},
            {"(?:(a)|b)*", "ab", "0:ab" + groups + "|a"},
            {R"((?:a*)+a(?:(?:(^c|[ab][ab]|a{0,2}c?)+)??)*)", "aca", "0:a" + groups + "|-"},
            {R"(\b(\w+)\b)", "-é ab", "1:é" + groups + "|é"},
            {"(" + words + ")", "w19999x wca", "0:w19999x" + groups + "|w19999x"},
            {"(" + words + ")", "éw5x", "2:w5x" + groups + "|w5x"},
            {"(?:" + words + ")", "cca", "0:c" + groups},
        },
        prefix);
  }
}

// RE2's match for a loop right inside another depends on how the two are written, as *, + or ? or as counts, on their
// options, on their greed and on the groups between them. The answer is RE2's, whether RE2 finds the groups or not.
TEST(Regex, ReadsLoopsInLoopsAsRe2Does) {
  const std::string tail = R"(a(?:(?:(^c|[ab][ab]|a{0,2}c?)+)??)*)";
  for (const std::string& prefix : {std::string(), repeated("()", 300)}) {
    SCOPED_TRACE(prefix.substr(0, 20));
    const std::string groups = repeated("|", prefix.size() / 2);
    check(
        {
            {"(?:a*?)+?" + tail, "aca", "0:a" + groups + "|-"},
            {"(?:a*){1,}" + tail, "aca", "0:aca" + groups + "|a"},
            {"(?i:a*)+" + tail, "aca", "0:aca" + groups + "|a"},
            {"(?:a*)+?" + tail, "aca", "0:aca" + groups + "|a"},
            {"(?:(?:|(a)){0,})+", "a", "0:a" + groups + "|a"},
            {"(?:(?:|(a))*){1,}", "a", "0:" + groups + "|-"},
            {"((?:(A*)*?)*)", "Aa", "0:A" + groups + "|A|A"},
        },
        prefix);
  }
}

/// Every match of a list of words as one alternation, searched again after each one: at each place, the first word of
/// the list that is there, or none.
std::vector<Span> matches_of_words(const std::vector<std::string>& words, std::string_view text) {
  std::vector<Span> found;
  for (size_t at = 0; at < text.size();) {
    const auto word = std::ranges::find_if(words, [&](const std::string& w) { return text.substr(at).starts_with(w); });
    if (word == words.end()) {
      ++at;
    } else {
      found.push_back({at, at + word->size()});
      at += word->size();
    }
  }
  return found;
}

// A large alternation of words in no order, where words begin others before and after them in the list, finds what
// the words themselves find, whichever machine runs it.
TEST(Regex, FindsWhatTheWordsOfAnAlternationFind) {
  std::mt19937 random(7);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    for (size_t length = 1 + random() % 5; word.size() < length;) word += "abcd"[random() % 4];
    words.push_back(word);
  }
  std::string text;
  while (text.size() < 6000) text += "abcd "[random() % 5];
  std::string alternation;
  for (const std::string& word : words) alternation += (alternation.empty() ? "" : "|") + word;
  const std::vector<Span> expected = matches_of_words(words, text);
  ASSERT_GT(expected.size(), 1000U);
  for (const std::string& pattern : {"(?:" + alternation + ")", "(?:){1001}(?:" + alternation + ")"}) {
    const Regex regex = Regex::compile(pattern).value();
    Regex::Search search(regex, {text, true});
    std::vector<Span> found;
    std::optional<Span> match;
    for (size_t start = 0; start < text.size() && search.find(start, {&match, 1}).value(); start = match->end) {
      found.push_back(*match);
    }
    EXPECT_EQ(found, expected) << pattern.substr(0, 20);
  }
}

TEST(Regex, SurvivesExtremes) {
  check_both_dialects({
      {repeated("(?:", 1000) + "a" + repeated(")", 1000), "ba", "1:a"},
      {repeated("[", 1000) + "a" + repeated("]", 1000), "ba", "1:a"},
      {"a" + repeated("{1}", 100'000), "ba", "1:a"},
      {"a" + repeated("?+", 20'000), "a", "0:a"},
      {"(?:(?:(?:){100000}){100000}){100000}a", "a", "0:a"},
      {"(?:[" + repeated("ab", 20'000) + "]{100000}){9}|c", "c", "0:c"},
      {"(a|b)*c", repeated("ab", 100'000) + "c", "0:" + repeated("ab", 100'000) + "c|b"},
      {repeated("(a)(b)", 1000), "x" + repeated("ab", 1000), "1:" + repeated("ab", 1000) + repeated("|a|b", 1000)},
  });
}

}  // namespace
}  // namespace zop
