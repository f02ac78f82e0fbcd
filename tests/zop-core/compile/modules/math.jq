module {version: -1, tags: ["a", "b"]}; import "nested" as inner; def _hidden: 0; def twice(f): f | f; def sum: inner::one + $base;
