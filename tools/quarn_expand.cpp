// Placeholder until the lexer lands: replaced by the real tool.
int main() { return 2; }
