// The kinds of nodes. A node refers to its children without owning them; one that may be left out is a pointer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zop-core/eval/native.h"
#include "zop-core/eval/pattern.h"
#include "zop-core/syntax/binop_kind.h"

namespace zop {

using NodePtr = std::unique_ptr<const CompiledNode>;
using NodeRef = const CompiledNode&;
using NodeList = std::vector<const CompiledNode*>;

/// A definition. Its body is filled in after the cell has come into scope, so that the body can call it.
struct FunctionCell {
  std::vector<size_t> value_params;  ///< the positions of the `$` parameters
  const CompiledNode* body = nullptr;
};

// step_nodes.cpp
NodePtr make_identity();
NodePtr make_recurse_all();
NodePtr make_index(NodeRef target, NodeRef key);
NodePtr make_slice(NodeRef target, NodeRef start, NodeRef end);
NodePtr make_iterate(NodeRef target);

// value_nodes.cpp
struct CompiledEntry {
  const CompiledNode* key;
  const CompiledNode* value;
};
using InterpolationPart = std::variant<std::string, const CompiledNode*>;

NodePtr make_literal(Value value);
NodePtr make_var_ref(size_t index);
NodePtr make_format(std::string name);
NodePtr make_string_interp(std::vector<InterpolationPart> parts, std::optional<std::string> format);
NodePtr make_array_cons(NodeRef body);
NodePtr make_object_cons(std::vector<CompiledEntry> entries);

// operator_nodes.cpp
NodePtr make_neg(NodeRef operand);
NodePtr make_binop(BinOpKind op, NodeRef left, NodeRef right);
/// What `type == name`, or `type != name`, computes.
NodePtr make_type_test(std::string name, bool equal);
NodePtr make_and(NodeRef left, NodeRef right);
NodePtr make_or(NodeRef left, NodeRef right);
NodePtr make_alternative(NodeRef left, NodeRef right);

// assign_nodes.cpp
NodePtr make_assign(EvalContext& context, BinOpKind op, NodeRef left, NodeRef right);

// control_nodes.cpp
NodePtr make_pipe(NodeRef left, NodeRef right);
NodePtr make_comma(NodeList branches);
NodePtr make_if(NodeRef condition, NodeRef then, NodeRef otherwise);
/// What `if condition then . else empty end` computes.
NodePtr make_select(NodeRef condition);
NodePtr make_try(NodeRef body, const CompiledNode* handler);
NodePtr make_label(EvalContext& context, NodeRef body);
NodePtr make_break_ref(size_t index);
/// The outputs of `node`, all by stream.
NodePtr make_streamed(NodeRef node);

// binding_nodes.cpp
struct Fold {
  Binder binder;
  NodeRef source;
  NodeRef init;
  NodeRef update;
};

NodePtr make_reduce(Fold fold);
NodePtr make_foreach(Fold fold, NodeRef extract);
NodePtr make_destructure(NodeRef source, std::vector<Binder> alternatives, NodeRef body);

// call_nodes.cpp
/// `index` is the number of frames between the call and the definition.
NodePtr make_call_def(const FunctionCell& cell, size_t index, NodeList arguments);
NodePtr make_call_closure(size_t index);
NodePtr make_call_native(EvalContext& context, const Native& native, NodeList arguments);

}  // namespace zop
