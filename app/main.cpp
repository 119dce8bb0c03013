// Program entry; replaced by the application wiring.
int main() { return 0; }
