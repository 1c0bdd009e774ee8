// The program that the test programs' shared precompiled header is built with; it does
// nothing when run.
int main() { return 0; }
