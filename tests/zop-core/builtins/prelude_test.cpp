#include "zop-core/builtins/prelude.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "zop-core/compile/program.h"

namespace zop {
namespace {

// A definition of the prelude is compiled only when a filter first calls it, so a body that calls a builtin that is
// not there would go unnoticed until then. Here each is called once, in code that never runs.
TEST(Prelude, EveryDefinitionCompiles) {
  const Program prelude = parse_prelude();
  EXPECT_GT(prelude.definitions.size(), 50U);
  for (const FunctionDef& definition : prelude.definitions) {
    std::string call(definition.name);
    for (size_t i = 0; i < definition.params.size(); ++i) call += i == 0 ? "(." : "; .";
    if (!definition.params.empty()) call += ")";
    const CompileResult<CompiledProgram> program = compile_program(fmt::format("if false then {} end", call));
    EXPECT_TRUE(program) << call << ": " << program.error();
  }
}

TEST(Prelude, EachDefinitionIsFoundByItsNameAndArity) {
  for (const FunctionDef& definition : parse_prelude().definitions) {
    const std::optional<PreludeDefinition> found = parse_prelude_definition(definition.name, definition.params.size());
    ASSERT_TRUE(found) << definition.name;
    EXPECT_EQ(found->definition().params.size(), definition.params.size()) << definition.name;
  }
  EXPECT_FALSE(parse_prelude_definition("map", 2));
}

}  // namespace
}  // namespace zop
