#include "cli/program.h"

int main(int argc, char** argv) { return drov::cli::RunProgram(argc, argv); }
