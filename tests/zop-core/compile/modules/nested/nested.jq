def one: 1;
