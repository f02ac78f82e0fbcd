/*
 * Reads the escapes and bracket classes of a pattern from left to right. The scanner keeps the
 * whole pattern beside the unread rest, so the difference in their lengths gives the position for
 * error messages. The bracket parser moves its caller's scanner by reference and leaves it just
 * after the closing "]". A try that may fail without being an error runs on a copy of the scanner,
 * which is assigned back only on success.
 */
#include "zop-core/re/scanner.h"

#include <fmt/core.h>

#include "platform/ascii.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

class BracketParser {
 public:
  explicit BracketParser(Scanner& scanner) : scanner_(scanner) {}

  RegexResult<CharClass> parse(size_t depth) {
    TRY(parse_set(depth));
    return std::move(class_);
  }

 private:
  // The "[" has been taken already. A set is stored after those nested in it, so the outermost
  // comes last: in "[a[b]]" the set of b has index 0 and the outer one index 1.
  RegexResult<NestedClass> parse_set(size_t depth) {
    if (depth >= MAX_NESTING) return scanner_.error("classes nest too deeply");
    BtClassSet set{.operands = std::vector<std::vector<BtClassItem>>(1), .negated = scanner_.consume("^")};
    do {  // a "]" that comes first is a member
      if (scanner_.consume("&&")) {
        // Each "&&" opens a further operand, which takes the items that follow: "[a-z&&b-y]" gives
        // two operands of one range each.
        set.operands.emplace_back();
      } else {
        set.operands.back().push_back(TRY(parse_item(depth)));
      }
    } while (!scanner_.consume("]"));
    class_.sets.push_back(std::move(set));
    return NestedClass{class_.sets.size() - 1};
  }

  RegexResult<BtClassItem> parse_item(size_t depth) {
    // Tested before the plain "[", which would otherwise take the start of "[:alpha:]" for a
    // nested set.
    if (const std::optional<NamedClass> posix = take_posix_class()) return *posix;
    if (scanner_.consume("[")) return TRY(with_stack([&] { return parse_set(depth + 1); }));

    const BtClassItem first = TRY(parse_atom());
    const auto* low = std::get_if<CodeRange>(&first);
    // A "-" makes a range only between two single characters. In "[a-]" it is left to be read as a
    // member, and "[\d-z]" holds the digits, "-" and "z".
    if (!low || scanner_.rest() == "-" || scanner_.looking_at("-]") || !scanner_.consume("-")) return first;
    const BtClassItem last = TRY(parse_atom());
    const auto* high = std::get_if<CodeRange>(&last);
    if (!high) return scanner_.error("char-class value at end of range");
    if (high->high < low->low) return scanner_.error("empty range in char class");
    return CodeRange{low->low, high->high};
  }

  std::optional<NamedClass> take_posix_class() {
    Scanner ahead = scanner_;
    if (!ahead.consume("[:")) return std::nullopt;
    const bool negated = ahead.consume("^");
    const std::string_view name = ahead.rest().substr(0, ahead.rest().find_first_of(":]"));
    if (!ahead.consume(name) || !ahead.consume(":]")) return std::nullopt;
    scanner_ = ahead;
    return NamedClass{&posix_class(name), negated};
  }

  RegexResult<BtClassItem> parse_atom() {
    const auto single = [](char32_t code) { return CodeRange{code, code}; };
    // The backslash goes first, so that a pattern which ends right after it fails below, before
    // anything asks for a character that is not there.
    const bool escaped = scanner_.consume("\\");
    if (scanner_.at_end()) return scanner_.error("premature end of char-class");
    if (!escaped) return single(scanner_.take_char());
    if (scanner_.consume("b")) return single('\b');
    if (const std::optional<BtClassItem> item = TRY(scanner_.take_class_escape())) return *item;
    return single(TRY(scanner_.take_escaped_char(" in char-class")));
  }

  Scanner& scanner_;
  CharClass class_;
};

}  // namespace

bool Scanner::consume(std::string_view text) {
  if (!looking_at(text)) return false;
  rest_.remove_prefix(text.size());
  return true;
}

char32_t Scanner::take_char() {
  const Utf8Char next = decode_utf8(rest_);
  rest_.remove_prefix(next.length);
  return next.code;
}

std::string_view Scanner::take_any(std::string_view bytes, size_t limit) {
  const std::string_view allowed = rest_.substr(0, limit);
  const std::string_view taken = allowed.substr(0, allowed.find_first_not_of(bytes));
  rest_.remove_prefix(taken.size());
  return taken;
}

// A delimiter that is found is still in the rest after the first removal, so an empty rest means
// that there was none.
std::optional<std::string_view> Scanner::take_until(char delimiter) {
  const std::string_view taken = rest_.substr(0, rest_.find(delimiter));
  rest_.remove_prefix(taken.size());
  if (at_end()) return std::nullopt;
  rest_.remove_prefix(1);
  return taken;
}

RegexResult<std::optional<BtClassItem>> Scanner::take_class_escape() {
  if (!looking_at_any("dDwWsShHpP")) return std::nullopt;
  const auto letter = static_cast<char>(take_char());
  if (to_lower(letter) == 'p') return TRY(take_property(is_upper(letter)));
  return PerlClass{to_lower(letter), is_upper(letter)};
}

RegexResult<BtClassItem> Scanner::take_property(bool negated) {
  std::optional<std::string_view> name;
  if (consume("{")) {
    // Two negations cancel out: \P{^L} means the same as \p{L}.
    negated ^= consume("^");
    name = take_until('}');
  } else {
    name = take_any("CLMNPSZ", 1);
  }
  const CodeSet* members = name ? find_property(*name) : nullptr;
  if (!members) return error("invalid character property name");
  return NamedClass{members, negated};
}

RegexResult<char32_t> Scanner::take_escaped_char(std::string_view place) {
  const char32_t code = take_char();
  switch (code) {
    // At most two octal digits follow the zero: \012 is 10, and \0777 is 63 followed by a literal
    // 7. With no digit the parse fails, and the value is 0.
    case '0': return parse_unsigned<uint32_t>(take_any("01234567", 2), 8).value_or(0);
    case 'a': return '\a';
    case 'e': return '\x1B';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'x': return consume("{") ? take_code_point(8, "}") : take_code_point(2);
    case 'u': return take_code_point(4);
    default:
      // Punctuation stands for itself, as in \. or \]. Letters and digits without a meaning are
      // refused.
      if (!is_alnum(static_cast<int>(code))) return code;
      return error(fmt::format("undefined escape \\{}{}", static_cast<char>(code), place));
  }
}

RegexResult<char32_t> Scanner::take_code_point(size_t max_digits, std::string_view closing) {
  const auto code = parse_unsigned<uint32_t>(take_any("0123456789ABCDEFabcdef", max_digits), 16);
  // Fewer digits than the limit will do, but none is an error. An empty `closing` is consumed
  // without effect; with "}", a ninth digit stands where the brace must be and fails.
  if (!code || !is_scalar_value(*code) || !consume(closing)) return error("invalid code point value");
  return *code;
}

std::unexpected<std::string> Scanner::error(std::string_view message) const {
  // Counts characters, not bytes: after "é(" has been read, which is three bytes, the offset is 2.
  const size_t offset = count_code_points(pattern_.substr(0, pattern_.size() - rest_.size()));
  return std::unexpected(fmt::format("{} at offset {}", message, offset));
}

RegexResult<CharClass> bt_parse_class(Scanner& scanner, size_t depth) { return BracketParser(scanner).parse(depth); }

}  // namespace zop::re
