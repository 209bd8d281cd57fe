/* Runs a program and reports its peak resident size (VmHWM, in KiB, from
 * wait4's ru_maxrss) and its exit status:
 *
 *   max_rss RESULT_FILE PROG [ARG...]
 *
 * The program inherits this one's environment and standard streams; the
 * line "KIB STATUS" goes to RESULT_FILE. A process's peak counts the memory
 * of whoever forked it until the exec, so this runner is a small static
 * program that forks the measured one itself: whatever started the runner
 * (a shell, Python) does not count.
 *
 *   gcc -O2 -static -o max_rss max_rss.c
 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: max_rss RESULT_FILE PROG [ARG...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execve(argv[2], argv + 2, environ);
    _exit(127);
  }
  int status = 0;
  struct rusage use;
  if (wait4(pid, &status, 0, &use) != pid) return 2;
  FILE *f = fopen(argv[1], "w");
  if (!f) return 2;
  fprintf(f, "%ld %d\n", use.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  fclose(f);
  return 0;
}
