/*
 * Holds the version line and the help page as constants built at compile time. Both are views of
 * string literals, so they need no allocation, and being inline they may sit in a header that
 * several sources include. Both end with a newline and can be written out as they stand. Nothing
 * here ties the help to the code that parses options, so a changed option needs its line changed
 * here too.
 */
#pragma once

#include <string_view>

namespace zop {

// Adjacent literals are joined by the compiler, so ZOP_VERSION must be a macro that expands to a
// string literal.
inline constexpr std::string_view VERSION_LINE = "zop-" ZOP_VERSION "\n";

// The first three lines are ordinary literals because their \t and \n must become real characters;
// in the raw literal after them a backslash would stay a backslash. The newline right after the
// raw literal's opening parenthesis makes the blank line before the description. The raw text ends
// at the first closing parenthesis that a double quote follows, so the help must not contain that
// pair.
inline constexpr std::string_view USAGE =
    "Usage:\tzop [OPTIONS] FILTER [FILES...]\n"
    "\tzop [OPTIONS] --args FILTER [ARGUMENTS...]\n"
    "\tzop [OPTIONS] --jsonargs FILTER [JSON_VALUES...]\n"
    R"(
zop filters JSON and binary JSON: it applies FILTER to each input value
(JSON, BJData, UBJSON, MessagePack or YAML) and writes the results as JSON
or, with -O, in another of these formats.

General options:
  -n, --null-input          use null as the single input value
  -R, --raw-input           read each line as a string
  -s, --slurp               read all inputs into an array
  -c, --compact-output      compact instead of pretty output
  -r, --raw-output          write strings without quotes
  -j, --join-output         -r without newlines
      --raw-output0         -r with NUL after each output
  -a, --ascii-output        escape non-ASCII characters
  -S, --sort-keys           sort object keys
  -C, --color-output        colorize JSON
  -M, --monochrome-output   do not colorize JSON
      --tab                 indent with tabs
      --indent n            indent with n spaces (0-7)
      --unbuffered          flush after each output
      --stream              parse inputs as [path, leaf] events
      --seq                 RS-prefixed output (RFC 7464)
  -f, --from-file file      read the filter from a file
  -L directory              search modules here
      --arg name value      $name = value (string)
      --argjson name text   $name = parsed JSON
      --slurpfile name file $name = array of the file's values
      --rawfile name file   $name = the file's text
      --args                remaining arguments are positional strings
      --jsonargs            remaining arguments are positional JSON values
  -e, --exit-status         exit 1 if the last output was false/null, 4 if none
  -V, --version             show the version
  -h, --help                show this help
      --                    every later argument is positional, not an option

zop options (binary JSON):
  -I, --input-format fmt    auto (default), json, bjd, ubj, msgpack, yaml
  -O, --output-format fmt   json (default), bjd, ubj, msgpack, yaml, auto
  -o, --output file         write to a file (format from its extension)
  -K, --keep-format         write results in each input's format
  -z, --compress method     compress each typed array of over 300 elements in a JData
                            annotation, not the output file (zlib, gzip, zstd, lz4...)
      --level n             compression level
      --jdata               annotate typed arrays as JData in JSON output
      --raw-jdata           do not decode JData annotations on input
      --no-decode           the same as --raw-jdata
      --soa                 write BJData records one by one, not field by field
      --force-tty           write binary output to a terminal
      --in-place            replace each FILE by the results, in its own format
      --no-lazy             read JSON-Mmap inputs whole, not just the path used
)";

}  // namespace zop
