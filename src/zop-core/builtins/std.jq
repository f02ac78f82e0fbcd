# The prelude: the builtins that are written in the filter language itself. A definition may call any other, above or
# below it, and any native. Names that start with "_" are internal, and `builtins` does not list them.

# Control

def halt_error: halt_error(5);
def error(msg): msg | error;
def select(f): if f then . else empty end;
def debug(msgs): (msgs | debug | empty), .;

# Types

def isfinite: type == "number" and (isinfinite | not);
def arrays: select(type == "array");
def objects: select(type == "object");
def iterables: select(type | . == "array" or . == "object");
def scalars: select(type | . != "array" and . != "object");
def booleans: select(type == "boolean");
def numbers: select(type == "number");
def normals: select(isnormal);
def finites: select(isfinite);
def strings: select(type == "string");
def nulls: select(. == null);
def values: select(. != null);
def toarray: if type == "array" then . else [.] end;
def abs: if . < 0 then -. else . end;
def ascii: [.] | implode;

# Generators

def range($x): range(0; $x);
def recurse(f; cond): recurse(f | select(cond));
def first(g): limit(1; g);
def last(g): reduce g as $item (null; $item);
def nth($n; g):
  if $n < 0 then error("nth doesn't support negative indices")
  else label $out | foreach g as $item ($n + 1; . - 1; select(. <= 0) | $item, break $out)
  end;
def isempty(g): first((g | false), true);
def all(generator; condition): isempty(generator | condition and empty);
def any(generator; condition): isempty(generator | condition or empty) | not;
def all(condition): all(.[]; condition);
def any(condition): any(.[]; condition);
def all: all(.[]; .);
def any: any(.[]; .);

# Arrays

def map(f): if isnd then _map_nd(f) else [.[] | f] end;
def first: .[0];
def last: .[-1];
def nth($n): .[$n];
def reverse: [.[length - 1 - range(0; length)]];
def flatten($x): if $x < 0 then error("flatten depth must not be negative") else _flatten($x) end;
def flatten: _flatten(-1);
def transpose: [range(0; map(length) | max // 0) as $i | [.[][$i]]];
def join($x): _join($x);
def combinations:
  if length == 0 then []
  else .[0][] as $head | .[1:] | combinations as $tail | [$head] + $tail
  end;
def combinations(n): . as $choices | [range(n) | $choices] | combinations;
def _nwise($n): if length <= $n then . else range(0; length; $n) as $start | .[$start:$start + $n] end;
def _nwise(a; $n): a | _nwise($n);

# Sorting. The key of an item is the array of all that `f` gives for it.

def sort_by(f): _sort_by_impl(map([f]));
def group_by(f): _group_by_impl(map([f]));
def unique_by(f): group_by(f) | map(.[0]);
def max_by(f): _max_by_impl(map([f]));
def min_by(f): _min_by_impl(map([f]));

# Searching

def in(xs): . as $x | xs | has($x);
def inside(xs): . as $x | xs | contains($x);
def indices($i):
  if type == "array" then .[$i | toarray]
  elif type == "string" and ($i | type) == "string" then _strindices($i)
  else .[$i]
  end;
def index($i): indices($i) | .[0];
def rindex($i): indices($i) | .[-1:][0];

# The position of `$target` in a sorted array, or -1 minus the position where it belongs.
def bsearch($target):
  def search($low; $high):
    (($low + $high) / 2 | floor) as $middle
    | if $low <= $high and .[$middle] == $target then $middle
      elif $low >= $high then (if .[$low] < $target then -2 else -1 end) - $low
      elif .[$middle] < $target then search($middle + 1; $high)
      else search($low; $middle - 1)
      end;
  if length == 0 then -1
  elif length > 1 then search(0; length - 1)
  elif .[0] == $target then 0
  elif $target < .[0] then -1
  else -2
  end;

# Objects and paths

def map_values(f): .[] |= f;
def from_entries:
  map({(.key // .Key // .name // .Name): (if has("value") then .value else .Value end)}) | add // {};
def with_entries(f): to_entries | map(f) | from_entries;
def del(f): delpaths([path(f)]);
def pick(pathexps): . as $source | reduce path(pathexps) as $path (null; setpath($path; $source | getpath($path)));
def paths: _paths_all;
def paths(node_filter): path(recurse | select(node_filter)) | select(length > 0);
def leaf_paths: paths(scalars);
def walk(f):
  def visit: (if type == "object" then map_values(visit) elif type == "array" then map(visit) else . end) | f;
  visit;

# Regular expressions

def match(re; mode): _matches(re; mode);
def test(re; mode): _match_impl(re; mode; true);
def capture(re; mods):
  match(re; mods) | reduce (.captures[] | select(.name != null)) as $group ({}; .[$group.name] = $group.string);

# A single argument is a pattern, [pattern] or [pattern, flags]. A pattern alone, by far the most common, takes the
# short way, which saves test and match half their time on short texts.
def _pattern_and_flags:
  if type == "array" and length > 0 then .
  else error(type + " not a string or array")
  end;
def match($val):
  if $val | type == "string" then _matches($val; null)
  else ($val | _pattern_and_flags) as [$re, $flags] | match($re; $flags)
  end;
def test($val):
  if $val | type == "string" then _match_impl($val; null; true)
  else ($val | _pattern_and_flags) as [$re, $flags] | test($re; $flags)
  end;
def capture($val):
  if $val | type == "string" then capture($val; null)
  else ($val | _pattern_and_flags) as [$re, $flags] | capture($re; $flags)
  end;

def scan($re; $flags): _scan($re; "g" + $flags);
def scan($re): scan($re; null);
def splits($re; flags): _splits($re; ["g" + flags]);
def splits($re): splits($re; null);
def split($re; flags): [splits($re; flags)];
def sub($re; s; $flags): _sub_impl($re; s; $flags);
def sub($re; s): sub($re; s; "");
def gsub($re; s; flags): sub($re; s; flags + "g");
def gsub($re; s): sub($re; s; "g");

# Dates

def fromdateiso8601: strptime("%Y-%m-%dT%H:%M:%SZ") | mktime;
def todateiso8601: strftime("%Y-%m-%dT%H:%M:%SZ");
def fromdate: fromdateiso8601;
def todate: todateiso8601;
def date: todateiso8601;
def dateadd(u; n): . + n;
def datesub(u; n): . - n;

# The streaming form: an event [path, leaf] for each leaf, and [path of its last child] after each container.

def tostream: _tostream;
def fromstream(events):
  foreach events as $event ({done: false};
    (if .done then {} else . end)
    | if ($event | length) == 2 then setpath(["value"] + $event[0]; $event[1]) | .done = ($event[0] | length == 0)
      else .done = ($event[0] | length == 1)
      end;
    select(.done) | .value);
def truncate_stream(stream): . as $depth | null | stream | select(.[0] | length > $depth) | .[0] |= .[$depth:];

# Tables

def INDEX(stream; idx_expr): reduce stream as $row ({}; .[$row | idx_expr | tostring] = $row);
def INDEX(idx_expr): INDEX(.[]; idx_expr);
def JOIN($idx; idx_expr): [.[] | [., $idx[idx_expr]]];
def JOIN($idx; stream; idx_expr): stream | [., $idx[idx_expr]];
def JOIN($idx; stream; idx_expr; join_expr): stream | [., $idx[idx_expr]] | join_expr;
def IN(s): any(s == .; .);
def IN(src; s): any(src == s; .);

# About this implementation

def have_literal_numbers: true;
def have_decnum: false;
def get_search_list: [];
