#include "zop-core/fmt/printer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "platform/decimal.h"
#include "platform/fatal.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/json/escape.h"
#include "vemk/json/number_text.h"
#include "vemk/value/ndarray.h"
#include "zop-core/val/elements.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

/// A longer string is printed in pieces, between which the buffer can be drained.
constexpr size_t STRING_PIECE_SIZE = 4 * KIB;

/// The shortest digits that read back, with an exponent only below 0.0001 or in place of more than 15 zeros.
void write_number(double number, ByteBuffer& out) {
  constexpr int MAX_TRAILING_ZEROS = 15;
  if (prints_as_integer(number)) return format_integer(static_cast<int64_t>(number), out);
  if (format_few_decimals(number, out)) return;
  if (std::isnan(number)) return out.append("null");
  const DecimalDigits digits = shortest_digits(std::min(std::abs(number), std::numeric_limits<double>::max()));
  format_number(std::signbit(number), digits, digits.count + MAX_TRAILING_ZEROS, out);
}

/// The first offset from `offset` on that is not inside a character.
size_t character_boundary(std::string_view text, size_t offset) {
  const size_t limit = std::min(offset + 3, text.size());
  while (offset < limit && is_continuation_byte(text[offset])) ++offset;
  return offset;
}

/// The keys of the two members that an extension value and a complex element are printed as, in their order.
constexpr std::array<std::string_view, 2> EXTENSION_KEYS = {"_ExtType_", "_ExtData_"};
constexpr std::array<std::string_view, 2> COMPLEX_KEYS = {"re", "im"};

/// The distance in elements between neighbours along `axis`.
uint64_t axis_stride(const NdArray& array, size_t axis) {
  const std::span<const uint64_t> dims = array.dims;
  uint64_t stride = 1;
  for (const uint64_t dim : array.column_major ? dims.first(axis) : dims.subspan(axis + 1)) stride *= dim;
  return stride;
}

/// The most entries that are sorted at once while `value` is printed with sorted keys: those of the objects along
/// the path through it that holds the most.
size_t entries_sorted_at_once(const Value& value) {
  size_t deepest = 0;
  const auto descend = [&](const Value& item) {
    if (item.is_array() || item.is_object())
      deepest = std::max(deepest, with_stack([&] { return entries_sorted_at_once(item); }));
  };
  if (value.is_array()) {
    for (const Value& item : value.array()) descend(item);
    return deepest;
  }
  if (!value.is_object()) return 0;
  for (const Entry& entry : value.object()) descend(entry.value);
  return value.object().size() + deepest;
}

/// The printed forms of recent keys, with their colon. The records of a document repeat their keys, and readers share
/// the bytes of each; so a key is found by the address of its bytes, and its form holds a copy of it, which keeps that
/// address its own. Each output is printed anew, so the forms outlive the printer. A form is learnt from the text that
/// the printer has just written, so that learning allocates nothing.
class KeyForms {
 public:
  static constexpr size_t MAX_SIZE = 32;

  // A form is all zeros until it is learnt, so that the table of each thread needs no image to start from.
  struct Form {
    String key;
    uint8_t mode = 0;  ///< none yet
    uint8_t size = 0;  ///< none when the form does not fit
    std::array<uint8_t, MAX_SIZE> bytes{};

    bool holds(const String& other, uint8_t other_mode) const {
      return key.shares_bytes_with(other) && mode == other_mode;
    }
  };

  /// What a form depends on besides its key.
  static uint8_t mode(JsonEscaping escaping, bool spaced) {
    return static_cast<uint8_t>(1 + (static_cast<uint8_t>(escaping) << 1 | static_cast<uint8_t>(spaced)));
  }

  /// The form of `key`, whose first `size` bytes count, or none if it is not known yet.
  const Form* find(const String& key, uint8_t mode) {
    const std::array<Form, 2>& slot = slot_of(key);
    if (slot[0].holds(key, mode)) [[likely]]
      return &slot[0];
    return slot[1].holds(key, mode) ? &slot[1] : nullptr;
  }

  /// Takes `printed` as the form of `key`, or remembers that it has none if it is longer than `MAX_SIZE` bytes.
  [[gnu::noinline]] void learn(const String& key, uint8_t mode, Bytes printed) {
    std::array<Form, 2>& slot = slot_of(key);
    slot[1] = std::move(slot[0]);
    Form& form = slot[0];
    form.key = key;
    form.mode = mode;
    form.size = 0;
    if (printed.size() > MAX_SIZE) return;
    form.size = static_cast<uint8_t>(printed.size());
    std::ranges::copy(printed, form.bytes.begin());
  }

 private:
  static constexpr int SLOT_BITS = 7;

  // The keys of a document lie a few bytes apart, so the bits of the address are mixed before a slot is chosen. Two
  // keys that share a slot would push each other out at every record, so each slot has a second place, where the
  // form that a newer one replaces moves to.
  std::array<Form, 2>& slot_of(const String& key) {
    uint64_t address = reinterpret_cast<uintptr_t>(key.view().data());
    address = (address ^ address >> 29) * 0xBF58476D1CE4E5B9;
    return slots_[(address ^ address >> 32) & (slots_.size() - 1)];
  }

  std::array<std::array<Form, 2>, size_t{1} << SLOT_BITS> slots_;
};

KeyForms& thread_key_forms() {
  thread_local KeyForms forms;
  return forms;
}

/// Most values need no more room than this to sort the keys of their objects.
constexpr size_t MIN_SORTED_ROOM = 64;

/// Compiled with and without colours, so that plain output does not pay for them. What gives a `bool` gives false when
/// the drain has asked to stop. Nothing is allocated once the drain has been called, so that running out of memory
/// never cuts short a value that the drain has sent some of.
template <bool COLOR>
class JsonPrinter {
 public:
  JsonPrinter(const PrintOptions& options, ByteBuffer& out, const Drain* drain)
      : options_(options),
        out_(out),
        drain_(drain),
        threshold_(drain ? drain->threshold : SIZE_MAX),
        indent_(options.tab ? 1 : options.indent),
        escaping_(options.ascii ? JsonEscaping::Ascii : JsonEscaping::Text) {}

  bool print_whole(const Value& value) {
    whole_ = &value;
    return print(value, 0);
  }

 private:
  bool print(const Value& value, size_t level) {
    switch (value.kind()) {
      case ValueKind::Null: return print_word("null", ColorSlot::Null);
      case ValueKind::Boolean:
        return value.boolean() ? print_word("true", ColorSlot::True) : print_word("false", ColorSlot::False);
      case ValueKind::Number: return print_number(value);
      case ValueKind::String: return print_string(value.text(), ColorSlot::String);
      case ValueKind::Array: return print_array(value.array(), level);
      case ValueKind::Object: return print_object(value.object(), level);
      default: return print_unusual(value, level);
    }
  }

  /// `print` for an item of a container, which writes the commonest items, texts and numbers, without a call.
  [[gnu::always_inline]] bool print_item(const Value& value, size_t level) {
    if (value.is_string()) return print_string(value.text(), ColorSlot::String);
    if (value.is_number()) return print_number(value);
    return print(value, level);
  }

  [[gnu::noinline]] bool print_unusual(const Value& value, size_t level) {
    if (value.is_extension()) return print_extension(value.extension(), level);
    if (value.is_bignum()) {
      return is_json_number(value.text()) ? print_word(value.text(), ColorSlot::Number)
                                          : print_string(value.text(), ColorSlot::String);
    }
    const NdArray& array = value.ndarray();
    if (array.dims.empty()) return print_array({}, level);
    return print_axis(array, 0, 0, level);
  }

  /// An extension value is an object of its type and its bytes.
  bool print_extension(const Extension& extension, size_t level) {
    const Bytes data = extension.data.bytes();
    return print_pair(EXTENSION_KEYS, level, [&](size_t member) {
      if (member == 0) return print_number(Value::from_u64(static_cast<uint64_t>(extension.type)));
      return print_container<ColorSlot::Array>(
          data.size(), level + 1, [&](size_t i) { return print_number(Value::from_u64(data[i], ElementType::Uint8)); });
    });
  }

  /// An object of two members, whose keys are in their order, as `print_member` prints the values of.
  template <class PrintMember>
  bool print_pair(const std::array<std::string_view, 2>& keys, size_t level, const PrintMember& print_member) {
    return print_container<ColorSlot::Object>(keys.size(), level, [&](size_t i) {
      const size_t member = options_.sort_keys && keys[1] < keys[0] ? 1 - i : i;
      return print_key_text(keys[member]) && print_member(member);
    });
  }

  bool print_word(std::string_view word, ColorSlot slot) {
    start_color(slot);
    out_.append(word);
    end_color();
    return true;
  }

  bool print_number(const Value& number) {
    start_color(ColorSlot::Number);
    switch (number.number_kind()) {
      case NumberKind::Signed: format_integer(number.i64(), out_); break;
      case NumberKind::Unsigned: format_unsigned(number.u64(), out_); break;
      case NumberKind::Double: write_number(number.f64(), out_); break;
    }
    end_color();
    return true;
  }

  bool print_string(std::string_view text, ColorSlot slot) {
    start_color(slot);
    if (text.size() <= STRING_PIECE_SIZE) [[likely]] {
      append_json_string(out_, text, escaping_);
    } else if (!print_in_pieces(text)) {
      return false;
    }
    end_color();
    return true;
  }

  [[gnu::noinline]] bool print_in_pieces(std::string_view text) {
    out_.push_back('"');
    while (!text.empty()) {
      const std::string_view piece = text.substr(0, character_boundary(text, STRING_PIECE_SIZE));
      append_json_escaped(out_, piece, escaping_);
      text.remove_prefix(piece.size());
      if (!drain()) return false;
    }
    out_.push_back('"');
    return true;
  }

  bool print_array(std::span<const Value> items, size_t level) {
    return print_container<ColorSlot::Array>(items.size(), level,
                                             [&](size_t i) { return print_item(items[i], level + 1); });
  }

  /// Prints the part of a typed array that starts at the element `first` and has the dimensions from `axis` on.
  bool print_axis(const NdArray& array, size_t axis, size_t first, size_t level) {
    const bool is_last = axis + 1 == array.dims.size();
    const uint64_t stride = axis_stride(array, axis);
    if (is_last && !array.complex && (is_integer_type(array.element_type) || is_float_type(array.element_type))) {
      return with_storage_type(array.element_type, [&]<class T>(T) {
        const uint8_t* elements = array.bytes().data();
        return print_container<ColorSlot::Array>(array.dims[axis], level, [&](size_t i) {
          return print_number(
              element_value(load_le<T>(elements + (first + i * stride) * sizeof(T)), array.element_type));
        });
      });
    }
    return print_container<ColorSlot::Array>(array.dims[axis], level, [&](size_t i) {
      const size_t index = first + i * stride;
      return is_last ? print_element(array, index, level + 1) : print_axis(array, axis + 1, index, level + 1);
    });
  }

  /// A complex element is an object of its two parts.
  bool print_element(const NdArray& array, size_t index, size_t level) {
    const ElementType type = array.element_type;
    const uint8_t* element = array.bytes().data() + index * array.element_size();
    if (!array.complex) return print_part(type, element);
    return print_pair(COMPLEX_KEYS, level,
                      [&](size_t part) { return print_part(type, element + part * element_width(type)); });
  }

  /// A part of an element. A character is printed from its byte, which as a value would be a string of its own.
  bool print_part(ElementType type, const uint8_t* part) {
    if (type == ElementType::Char) return print_string(as_text(Bytes(part, 1)), ColorSlot::String);
    return print(decode_element(type, part), 0);
  }

  bool print_object(const ObjectMap& object, size_t level) {
    const std::span<const Entry> entries = object;
    if (!options_.sort_keys || entries.size() < 2) {
      return print_entries(entries.size(), level, [&](size_t i) -> const Entry& { return entries[i]; });
    }
    // The entries in the order of their keys follow those of the objects that hold this one. The address breaks
    // ties, which makes the sort stable.
    const size_t first = sorted_.size();
    if (entries.size() > sorted_.capacity() - first) {
      if (drained_) fatal("no room was made to sort the keys of an object");
      sorted_.reserve(std::max({first + entries.size(), 2 * sorted_.capacity(), MIN_SORTED_ROOM}));
    }
    for (const Entry& entry : entries) sorted_.push_back(&entry);
    std::sort(sorted_.begin() + static_cast<ptrdiff_t>(first), sorted_.end(), [](const Entry* a, const Entry* b) {
      const auto order = a->key <=> b->key;
      return order != 0 ? order < 0 : a < b;
    });
    const bool printed =
        print_entries(entries.size(), level, [&](size_t i) -> const Entry& { return *sorted_[first + i]; });
    sorted_.resize(first);
    return printed;
  }

  template <class EntryAt>
  bool print_entries(size_t count, size_t level, const EntryAt& entry_at) {
    return print_container<ColorSlot::Object>(count, level, [&](size_t i) {
      const Entry& entry = entry_at(i);
      return print_key(entry.key) && print_item(entry.value, level + 1);
    });
  }

  bool print_key(const String& key) {
    if constexpr (!COLOR) {
      const uint8_t mode = KeyForms::mode(escaping_, indent_ > 0);
      const KeyForms::Form* form = key_forms_.find(key, mode);
      if (form && form->size > 0) [[likely]] {
        std::memcpy(out_.prepare(KeyForms::MAX_SIZE), form->bytes.data(), KeyForms::MAX_SIZE);
        out_.commit(form->size);
        return true;
      }
      if (!form) {
        // A key short enough to have a form is never drained while it is printed.
        const size_t start = out_.size();
        if (!print_key_text(key.view())) return false;
        key_forms_.learn(key, mode, key.size() <= KeyForms::MAX_SIZE ? out_.bytes().subspan(start) : Bytes());
        return true;
      }
    }
    return print_key_text(key.view());
  }

  bool print_key_text(std::string_view key) {
    if (!print_string(key, ColorSlot::Key)) return false;
    print_word(":", ColorSlot::Object);
    if (indent_ > 0) out_.push_back(' ');
    return true;
  }

  template <ColorSlot SLOT, class PrintItem>
  bool print_container(size_t count, size_t level, const PrintItem& print_item) {
    constexpr std::string_view BRACKETS = SLOT == ColorSlot::Array ? "[]" : "{}";
    if (count == 0) return print_word(BRACKETS, SLOT);
    return with_stack([&] {
      for (size_t i = 0; i < count; ++i) {
        start_color(SLOT);
        out_.push_back(i == 0 ? BRACKETS.front() : ',');
        end_color();
        break_line(level + 1);
        if (!drain() || !print_item(i)) return false;
      }
      start_color(SLOT);
      break_line(level);
      print_word(BRACKETS.substr(1), SLOT);
      return drain();
    });
  }

  void break_line(size_t level) {
    if (indent_ == 0) return;
    // Most lines are indented by less than one store can fill, whose surplus is simply not committed.
    constexpr size_t STORE_SIZE = 32;
    const size_t width = level * indent_;
    const int blank = options_.tab ? '\t' : ' ';
    uint8_t* line = out_.prepare(1 + width + STORE_SIZE);
    line[0] = '\n';
    for (size_t filled = 0; filled < width; filled += STORE_SIZE) std::memset(line + 1 + filled, blank, STORE_SIZE);
    out_.commit(1 + width);
  }

  void start_color(ColorSlot slot) {
    if constexpr (COLOR) {
      out_.append("\x1B[");
      out_.append(options_.colors[static_cast<size_t>(slot)]);
      out_.push_back('m');
    }
  }

  void end_color() {
    if constexpr (COLOR) out_.append("\x1B[0m");
  }

  bool drain() {
    if (out_.size() < threshold_) [[likely]]
      return true;
    if (!std::exchange(drained_, true) && options_.sort_keys) sorted_.reserve(entries_sorted_at_once(*whole_));
    return drain_->take(out_);
  }

  const PrintOptions& options_;
  ByteBuffer& out_;
  KeyForms& key_forms_ = thread_key_forms();
  const Value* whole_ = nullptr;
  /// The entries of the objects that are being printed, each in the order of its keys. Before the drain is first
  /// called, room is made for all that the value can need at once.
  std::vector<const Entry*> sorted_;
  bool drained_ = false;
  const Drain* drain_;
  size_t threshold_;
  size_t indent_;  ///< the blanks for each level
  JsonEscaping escaping_;
};

bool print_with_drain(const Value& value, const PrintOptions& options, ByteBuffer& out, const Drain* drain) {
  return options.color ? JsonPrinter<true>(options, out, drain).print_whole(value)
                       : JsonPrinter<false>(options, out, drain).print_whole(value);
}

}  // namespace

void print_value(const Value& value, const PrintOptions& options, ByteBuffer& out) {
  print_with_drain(value, options, out, nullptr);
}

bool print_value(const Value& value, const PrintOptions& options, ByteBuffer& out, const Drain& drain) {
  return print_with_drain(value, options, out, &drain);
}

std::string value_to_json(const Value& value, const PrintOptions& options) {
  ByteBuffer out;
  print_value(value, options, out);
  return std::string(out.text());
}

String compact_json(const Value& value) {
  ByteBuffer out;
  print_value(value, compact_print_options(), out);
  return String(out.text());
}

String value_to_text(const Value& value) {
  return value.is_string() ? lossy_text(value.string()) : compact_json(value);
}

}  // namespace zop
