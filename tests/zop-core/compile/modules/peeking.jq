def g: mine;
