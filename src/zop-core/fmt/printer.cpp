#include "zop-core/fmt/printer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "platform/decimal.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/json/escape.h"
#include "vemk/json/number_text.h"
#include "zop-core/val/elements.h"
#include "zop-core/val/items.h"
#include "zop-core/val/nd_build.h"
#include "zop-core/val/order.h"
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

Value extension_as_object(const Extension& extension) {
  return ObjectMap{{"_ExtType_", Value::from_u64(static_cast<uint64_t>(extension.type))},
                   {"_ExtData_", nd_from_bytes(extension.data)}};
}

/// The printed forms of recent keys, with their colon. The records of a document repeat their keys, and readers share
/// the bytes of each; so a key is found by the address of its bytes, and its form holds a copy of it, which keeps that
/// address its own. Each output is printed anew, so the forms outlive the printer.
class KeyForms {
 public:
  static constexpr size_t MAX_SIZE = 32;

  /// The form of `key` in `MAX_SIZE` bytes, of which the first `size` count; none if it is longer.
  const std::array<uint8_t, MAX_SIZE>* find(const String& key, JsonEscaping escaping, bool spaced, size_t& size) {
    const uint8_t mode = static_cast<uint8_t>(1 + (static_cast<uint8_t>(escaping) << 1 | static_cast<uint8_t>(spaced)));
    // The keys of a document lie a few bytes apart, so the bits of the address are mixed before a slot is chosen.
    // Two keys that share a slot would push each other out at every record, so each slot has a second place, where
    // the form that a newer one replaces moves to.
    uint64_t address = reinterpret_cast<uintptr_t>(key.view().data());
    address = (address ^ address >> 29) * 0xBF58476D1CE4E5B9;
    std::array<Form, 2>& slot = slots_[(address ^ address >> 32) & (slots_.size() - 1)];
    const Form* form = &slot[0];
    if (!form->holds(key, mode)) [[unlikely]] {
      form = &slot[1];
      if (!form->holds(key, mode)) form = &learn(slot, key, escaping, spaced, mode);
    }
    size = form->size;
    return form->size > 0 ? &form->bytes : nullptr;
  }

 private:
  static constexpr int SLOT_BITS = 7;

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

  [[gnu::noinline]] static const Form& learn(std::array<Form, 2>& slot, const String& key, JsonEscaping escaping,
                                             bool spaced, uint8_t mode) {
    slot[1] = std::move(slot[0]);
    Form& form = slot[0];
    form.key = key;
    form.mode = mode;
    form.size = 0;
    if (key.size() > MAX_SIZE) return form;
    ByteBuffer printed;
    append_json_string(printed, key.view(), escaping);
    printed.append(spaced ? ": " : ":");
    if (printed.size() > MAX_SIZE) return form;
    form.size = static_cast<uint8_t>(printed.size());
    std::ranges::copy(printed.bytes(), form.bytes.begin());
    return form;
  }

  std::array<std::array<Form, 2>, size_t{1} << SLOT_BITS> slots_;
};

KeyForms& thread_key_forms() {
  thread_local KeyForms forms;
  return forms;
}

/// Compiled with and without colours, so that plain output does not pay for them. What gives a `bool` gives false when
/// the drain has asked to stop.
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

 private:
  /// `print` for an item of a container, which writes the commonest items, texts and numbers, without a call.
  [[gnu::always_inline]] bool print_item(const Value& value, size_t level) {
    if (value.is_string()) return print_string(value.text(), ColorSlot::String);
    if (value.is_number()) return print_number(value);
    return print(value, level);
  }

  [[gnu::noinline]] bool print_unusual(const Value& value, size_t level) {
    if (value.is_extension()) return print(extension_as_object(value.extension()), level);
    if (value.is_bignum()) {
      return is_json_number(value.text()) ? print_word(value.text(), ColorSlot::Number)
                                          : print_string(value.text(), ColorSlot::String);
    }
    const NdArray& array = value.ndarray();
    if (array.dims.empty()) return print_array({}, level);
    return print_axis(array, element_strides(array.dims, array.column_major), 0, 0, level);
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
  bool print_axis(const NdArray& array, std::span<const uint64_t> strides, size_t axis, size_t first, size_t level) {
    const bool is_last = axis + 1 == array.dims.size();
    if (is_last && !array.complex && (is_integer_type(array.element_type) || is_float_type(array.element_type))) {
      return with_storage_type(array.element_type, [&]<class T>(T) {
        const uint8_t* elements = array.bytes().data();
        return print_container<ColorSlot::Array>(array.dims[axis], level, [&](size_t i) {
          return print_number(
              element_value(load_le<T>(elements + (first + i * strides[axis]) * sizeof(T)), array.element_type));
        });
      });
    }
    return print_container<ColorSlot::Array>(array.dims[axis], level, [&](size_t i) {
      const size_t index = first + i * strides[axis];
      return is_last ? print(nd_element(array, index), level + 1)
                     : print_axis(array, strides, axis + 1, index, level + 1);
    });
  }

  bool print_object(const ObjectMap& object, size_t level) {
    const std::span<const Entry> entries = object;
    const std::vector<const Entry*> sorted = options_.sort_keys ? sorted_entries(object) : std::vector<const Entry*>();
    return print_container<ColorSlot::Object>(entries.size(), level, [&](size_t i) {
      const Entry& entry = sorted.empty() ? entries[i] : *sorted[i];
      if (!print_key(entry.key)) return false;
      return print_item(entry.value, level + 1);
    });
  }

  bool print_key(const String& key) {
    if constexpr (!COLOR) {
      size_t size = 0;
      if (const auto* form = key_forms_.find(key, escaping_, indent_ > 0, size)) [[likely]] {
        std::memcpy(out_.prepare(KeyForms::MAX_SIZE), form->data(), KeyForms::MAX_SIZE);
        out_.commit(size);
        return true;
      }
    }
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

  bool drain() { return out_.size() < threshold_ || drain_->take(out_); }

  const PrintOptions& options_;
  ByteBuffer& out_;
  KeyForms& key_forms_ = thread_key_forms();
  const Drain* drain_;
  size_t threshold_;
  size_t indent_;  ///< the blanks for each level
  JsonEscaping escaping_;
};

bool print_with_drain(const Value& value, const PrintOptions& options, ByteBuffer& out, const Drain* drain) {
  return options.color ? JsonPrinter<true>(options, out, drain).print(value, 0)
                       : JsonPrinter<false>(options, out, drain).print(value, 0);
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
