// Prints each argument after the program name followed by a NUL byte, so a
// test can see exactly the argument vector a child process received.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::fwrite(argv[i], 1, std::strlen(argv[i]), stdout);
    std::fputc('\0', stdout);
  }
  return 0;
}
