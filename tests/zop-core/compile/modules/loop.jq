include "./ring"; def a: 1;
