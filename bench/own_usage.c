/* Runs a command and prints its own peak resident memory (KiB) and CPU
 * seconds (user + system) to standard error as "maxrss_kib cpu_seconds".
 * This process is small and the command is forked from it, so the figure is
 * the command's: a child forked from a large process (a Python benchmark)
 * counts the pages it held before exec.
 * Usage: own_usage COMMAND [ARG]... */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  fprintf(stderr, "%ld %.6f\n", usage.ru_maxrss,
          usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
