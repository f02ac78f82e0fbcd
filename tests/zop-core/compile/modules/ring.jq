include "loop"; def b: 1;
