# Compiler and linker settings that every target shares.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

# Contracted multiply-adds would make results differ from one processor to the next.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# Designated initialisers leave fields at their defaults on purpose.
add_compile_options(-Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports overlapping copies inside std::string that cannot happen (GCC bug 105329).
  add_compile_options(-Wno-restrict)
endif()
# Values are written a word at a time. Reading both words with one vector load then stalls until the writes are done.
add_compile_options(-fno-tree-slp-vectorize)
if(ZOP_WERROR)
  add_compile_options(-Werror)
endif()

if(ZOP_SANITIZERS)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=${ZOP_SANITIZERS} -fno-sanitize-recover=all)
  # The instrumentation makes g++ see reads of inactive variant members that are not there.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${ZOP_SANITIZERS})
endif()
if(ZOP_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Objects keep machine code beside the code for link-time optimisation. Only the program is optimised as a whole;
# the tests and the fuzz replays link the machine code with -fno-lto, in a second instead of a minute each.
# The link takes the number of jobs of its optimiser, ZOP_LTO_JOBS (which ./dev sets from ZOP_JOBS), or one a core.
# The objects name no number: the optimiser would take -flto=auto from them over the link's count.
set(ZOP_LTO_JOBS "" CACHE STRING "Parallel jobs of the link-time optimiser (empty: one a core)")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CMAKE_CXX_COMPILE_OPTIONS_IPO -flto -ffat-lto-objects)
  set(lto_jobs auto)
  if(ZOP_LTO_JOBS)
    set(lto_jobs ${ZOP_LTO_JOBS})
  endif()
  add_link_options($<$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>:-flto=${lto_jobs}>)
endif()
