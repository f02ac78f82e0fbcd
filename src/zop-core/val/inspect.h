// The questions that the language asks of a value: its length, its keys, and what it has or contains.
#pragma once

#include "zop-core/val/error.h"

namespace zop {

/// The items, entries, characters or payload bytes; of a number, its magnitude.
EvalResult<Value> length_of(const Value& value);

enum class KeyOrder { Sorted, AsInserted };

/// The keys of an object, or the positions of a list.
EvalResult<Value> keys_of(const Value& value, KeyOrder order);

EvalResult<bool> has_key(const Value& container, const Value& key);

/// Whether `part` is a substring of `whole`, or each of its items or members is contained in one of `whole`. Other
/// values must be equal.
bool contains_value(const Value& whole, const Value& part);

/// The same, but an error unless both are of one rank.
EvalResult<bool> contains_entry(const Value& whole, const Value& part);

}  // namespace zop
