import "sibling" as s {search: ["../..", 1]}; def deep: s::name;
