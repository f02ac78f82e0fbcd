/*
 * Puts records that are stored after a document back where its `_DataReplace_` references stand.
 * `apply_data_replace` handles the document's own members first, preferring the position that the
 * table gives and falling back on counting the roots after the document. It then walks the whole
 * tree for deeper references, which are resolved through the counted roots alone. `RootIndex`
 * finds those roots on first use and keeps only their positions, so a record is parsed again
 * whenever it is asked for. A record is accepted only when it names the path that it replaces.
 */
#include "vemk/jdata/replace.h"

#include <fmt/core.h>

#include <unordered_map>
#include <variant>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/jdata/member.h"
#include "vemk/value/access.h"

namespace zop {
namespace {

bool is_text_format(DataFormat format) { return format == DataFormat::Json || format == DataFormat::Yaml; }

bool is_padding(DataFormat format, uint8_t byte) { return is_text_format(format) ? is_json_space(byte) : byte == 'N'; }

/// The value of the root at `position`, and where the next may begin.
std::optional<std::pair<Value, size_t>> read_root(Bytes bytes, size_t position, const ReadOptions& options) {
  ReadOptions unpacked = options;
  unpacked.json_options.pack_arrays = false;
  // The roots after a YAML document are read as JSON.
  if (unpacked.format == DataFormat::Yaml) unpacked.format = DataFormat::Json;
  Result<LeadingValue> read = read_document_at(bytes, position, unpacked);
  // A read that used no bytes counts as a failure, as `build` would otherwise stay at the same
  // position for ever.
  if (!read || read->used == 0) return std::nullopt;
  return std::pair{std::move(read->value), position + read->used};
}

std::unexpected<DataError> no_record(std::string_view path) {
  return jdata_failure(fmt::format("the _DataReplace_ at {} names no record replacing it", path));
}

bool has_non_digit(std::string_view text) { return text.find_first_not_of("0123456789") != std::string_view::npos; }

/// What stands in a compact record root before its value, for the table's shortcut.
std::string record_prefix(std::string_view path, bool is_text) {
  // For the path $.a this gives {"_DataInfo_":{"_DataReplaces_":"$.a"},"_DataRecord_": with no
  // spaces. A root written in another way does not match, and is found by counting roots instead.
  if (is_text) {
    std::string prefix = R"({"_DataInfo_":{"_DataReplaces_":")";
    for (const char c : path) {
      if (c == '"' || c == '\\') prefix += '\\';
      prefix += c;
    }
    return prefix + R"("},"_DataRecord_":)";
  }
  // The byte before each name is its length: 10, 14 and 12. The path's own length follows as eight
  // little-endian bytes, so this must change along with the names.
  std::string prefix = "{U\x0A_DataInfo_{U\x0E_DataReplaces_SL";
  uint8_t length[8];
  store_le(length, uint64_t{path.size()});
  prefix.append(reinterpret_cast<const char*>(length), sizeof length);
  prefix += path;
  prefix += "}U\x0C_DataRecord_";
  return prefix;
}

using Step = std::variant<std::string_view, uint64_t>;

// The path is kept as steps and joined only when a reference is met, so the walk builds no strings
// for other nodes. Name steps are views, so their keys must outlive the descent.
struct ReplaceWalk {
  std::string_view base;
  std::vector<Step> steps;
  const RecordLookup& lookup;

  std::string current_path() const {
    std::string path(base);
    for (const Step& step : steps) {
      if (const uint64_t* index = std::get_if<uint64_t>(&step)) {
        path = child_path(path, *index);
      } else if (const std::string_view name = std::get<std::string_view>(step); is_valid_utf8(name)) {
        path = child_path(path, name);
      } else {
        // A name that is not UTF-8 has no path, so what was gathered up to it is dropped.
        path.clear();
      }
    }
    return path;
  }
};

Result<void> replace_walk(ReplaceWalk& walk, Value& value) {
  if (const std::optional<uint64_t> k = TRY(parse_replace_ref(value))) {
    const std::string path = walk.current_path();
    std::optional<Value> record = walk.lookup(*k, path);
    if (!record) return no_record(path);
    // The record takes the place of the whole object and is not walked itself, so references
    // inside it stay as they are.
    value = *std::move(record);
    return {};
  }
  const auto descend = [&](Step step, Value& child) -> Result<void> {
    walk.steps.push_back(step);
    Result<void> walked = with_stack([&] { return replace_walk(walk, child); });
    // The step is removed before any error is passed on, so `steps` matches the depth again in
    // either case.
    walk.steps.pop_back();
    return walked;
  };
  if (value.is_array()) {
    for (size_t i = 0; i < value.array().size(); ++i) {
      const Value& item = value.array()[i];
      if (item.is_array() || item.is_object()) TRY(descend(uint64_t{i}, value.array().mutable_items()[i]));
    }
  } else if (value.is_object()) {
    for (size_t i = 0; i < value.object().size(); ++i) {
      const Entry& entry = value.object()[i];
      if (!entry.value.is_array() && !entry.value.is_object()) continue;
      // The key stays put while its value changes, so a view of it lasts the descent.
      const String key = entry.key;
      TRY(descend(key.view(), value.object().mutable_value(i)));
    }
  }
  return {};
}

bool is_root_reference_text(const Value& value) {
  return value.is_string() && value.text().size() >= 2 && value.text().front() == '$' &&
         !has_non_digit(value.text().substr(1));
}

}  // namespace

bool RootIndex::has_roots() const {
  for (size_t at = start_; at < bytes_.size(); ++at) {
    if (!is_padding(options_.format, bytes_[at])) return true;
  }
  return false;
}

void RootIndex::build() {
  // Set before the scan, so that a scan which stops early is not repeated. Roots found before an
  // unreadable one stay usable, and those behind it are not reached.
  built_ = true;
  for (size_t at = start_; at < bytes_.size();) {
    if (is_padding(options_.format, bytes_[at])) {
      ++at;
      continue;
    }
    const std::optional<std::pair<Value, size_t>> root = read_root(bytes_, at, options_);
    if (!root) return;
    roots_.emplace_back(at, root->second);
    at = root->second;
  }
}

std::optional<Value> RootIndex::record(uint64_t k, std::string_view path) {
  if (!built_) build();
  // References count from 1, so "$1" is `roots_[0]`. A 0 also stands for a number too large for 64
  // bits.
  if (k == 0 || k > roots_.size()) return std::nullopt;
  std::optional<std::pair<Value, size_t>> root = read_root(bytes_, roots_[k - 1].first, options_);
  if (!root || !root->first.is_object()) return std::nullopt;
  const ObjectMap& members = root->first.object();
  const Value* info = members.get("_DataInfo_");
  const Value* replaces = info && info->is_object() ? info->object().get("_DataReplaces_") : nullptr;
  const Value* record = members.get("_DataRecord_");
  // The count alone is not enough: the root must also name this very path, or a misplaced
  // reference would pull in another member's record.
  if (!replaces || !replaces->is_string() || replaces->text() != path || !record) return std::nullopt;
  const Result<std::optional<uint64_t>> nested = parse_replace_ref(*record);
  // A record that is itself a valid reference is refused, so references do not form chains.
  if (nested && *nested) return std::nullopt;
  return *record;
}

// There are three outcomes: none for a value that is not a reference, a number for a valid one,
// and an error for an object whose sole key is `_DataReplace_` but whose text is not "$" and
// digits.
Result<std::optional<uint64_t>> parse_replace_ref(const Value& value) {
  if (!value.is_object() || value.object().size() != 1 || value.object()[0].key.view() != "_DataReplace_") {
    return std::nullopt;
  }
  const std::string_view text = TRY(value_as_str(value.object()[0].value));
  if (text.size() < 2 || text.front() != '$' || has_non_digit(text.substr(1))) {
    return jdata_failure(R"(_DataReplace_ must hold "$k" (the k-th root after the document))");
  }
  // Digits that pass 64 bits, as in "$18446744073709551616", become 0, which `RootIndex::record`
  // finds no root for.
  return parse_integer<uint64_t>(text.substr(1)).value_or(0);
}

Result<void> apply_replacements_root(Value& value, std::string_view path, const RecordLookup& lookup) {
  ReplaceWalk walk{.base = path, .steps = {}, .lookup = lookup};
  return with_stack([&] { return replace_walk(walk, value); });
}

Result<void> apply_data_replace(Bytes bytes, size_t base, const MmapTable& table, const ReadOptions& options,
                                Value& document) {
  if (!document.is_object()) return {};
  // One look-up of the table for each member, not a scan.
  std::unordered_map<std::string_view, const PathRange*> records;
  // The first record of a path wins when the table repeats it. The keys are views into `table`.
  for (const PathRange& record : table.records) records.try_emplace(record.path, &record);
  // Offsets count from 1 at `base`: with a base of 100, offset 21 is byte 120. Offset 0 means no
  // position.
  const auto start_of = [&](const PathRange& record) -> std::optional<size_t> {
    if (record.offset == 0) return std::nullopt;
    const uint64_t start = saturating_add<uint64_t>(base, record.offset - 1);
    return start < bytes.size() ? std::optional<size_t>(start) : std::nullopt;
  };

  size_t document_end = bytes.size();
  if (const auto root = records.find("$"); root != records.end() && root->second->offset != 0) {
    // The roots begin where the "$" record ends. Without such a record the end stays at the end of
    // the bytes, so no roots are looked for and the table alone can resolve references.
    document_end =
        saturating_add<uint64_t>(saturating_add<uint64_t>(base, root->second->offset - 1), root->second->length);
  }
  RootIndex roots(bytes, std::min(document_end, bytes.size()), options);
  const bool has_roots = document_end < bytes.size() && roots.has_roots();
  const bool is_text = is_text_format(options.format);

  std::vector<String> names;
  for (const Entry& entry : document.object()) names.push_back(entry.key);
  // Values are replaced in place and members are neither added nor removed, so index `i` fits both
  // `names` and the object throughout.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i].view();
    const std::string path = is_valid_utf8(name) ? child_path("$", name) : std::string();
    Value& member = document.object().mutable_value(i);
    const auto found = records.find(path);
    const PathRange* record = found == records.end() ? nullptr : found->second;
    const std::optional<uint64_t> k = TRY(parse_replace_ref(member));
    if (k) {
      if (record) {
        if (const std::optional<size_t> start = start_of(*record)) {
          const std::string prefix = record_prefix(path, is_text);
          // The table's position is used only when the bytes just before it spell out a record for
          // this path. The size test comes first, as the subtraction would otherwise wrap below
          // zero. If either test or the read fails, the counted roots decide.
          if (*start >= prefix.size() && as_text(bytes.subspan(*start - prefix.size(), prefix.size())) == prefix) {
            if (std::optional<Value> value = read_range(bytes, base, record->offset, record->length, options)) {
              member = *std::move(value);
              continue;
            }
          }
        }
      }
      std::optional<Value> value = has_roots ? roots.record(*k, path) : std::nullopt;
      if (!value) return no_record(path);
      member = *std::move(value);
    } else if (record && is_root_reference_text(member)) {
      if (std::optional<Value> value = read_range(bytes, base, record->offset, record->length, options)) {
        member = *std::move(value);
      }
    }
  }
  if (!has_roots) return {};
  // The walk covers the members filled in above as well, so references inside their records are
  // resolved here, under their paths in the document.
  return apply_replacements_root(document, "$",
                                 [&](uint64_t k, std::string_view path) { return roots.record(k, path); });
}

}  // namespace zop
