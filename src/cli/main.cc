#include <unistd.h>

#include <cstdio>

#include "cli/program.h"

int main(int argc, char** argv) {
  const int code = drov::cli::RunProgram(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  // The leak check runs from the normal exit path.
  return code;
#else
  // RunProgram has closed everything it opened (databases, files, children)
  // by now. What is left are static tables whose destructors only free memory
  // and would touch pages for nothing; a process started hundreds of times an
  // hour ends here, once its buffered output is out.
  std::fflush(nullptr);
  _exit(code);
#endif
}
