/* Times the start-up of two executables run by run, taking turns (A B, B A, A B, ...), so that both
 * meet the same machine: blocks of runs drift apart by several per cent on a shared machine.
 *   interleave RUNS WARMUP EXE_A EXE_B [ARGUMENT...]
 * Each executable gets the same arguments and this process's environment, with standard output on
 * /dev/null. Prints "median_a_ns median_b_ns" on standard output. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long run_once(const posix_spawn_file_actions_t* actions, char** argv) {
  pid_t pid;
  int status;
  long long start = now_ns();
  int error = posix_spawn(&pid, argv[0], actions, NULL, argv, environ);
  if (error != 0) {
    fprintf(stderr, "posix_spawn(%s): %s\n", argv[0], strerror(error));
    exit(1);
  }
  while (waitpid(pid, &status, 0) < 0) {
  }
  return now_ns() - start;
}

static int by_value(const void* a, const void* b) {
  long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: interleave RUNS WARMUP EXE_A EXE_B [ARGUMENT...]\n");
    return 2;
  }
  int runs = atoi(argv[1]), warmup = atoi(argv[2]);
  int extra = argc - 5;
  char** argv_a = calloc((size_t)extra + 2, sizeof(char*));
  char** argv_b = calloc((size_t)extra + 2, sizeof(char*));
  long long* a = calloc((size_t)runs, sizeof(long long));
  long long* b = calloc((size_t)runs, sizeof(long long));
  if (runs <= 0 || !argv_a || !argv_b || !a || !b) return 2;
  argv_a[0] = argv[3];
  argv_b[0] = argv[4];
  for (int i = 0; i < extra; ++i) argv_a[i + 1] = argv_b[i + 1] = argv[5 + i];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  for (int i = 0; i < warmup; ++i) {
    run_once(&actions, argv_a);
    run_once(&actions, argv_b);
  }
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      a[i] = run_once(&actions, argv_a);
      b[i] = run_once(&actions, argv_b);
    } else {
      b[i] = run_once(&actions, argv_b);
      a[i] = run_once(&actions, argv_a);
    }
  }
  qsort(a, (size_t)runs, sizeof(long long), by_value);
  qsort(b, (size_t)runs, sizeof(long long), by_value);
  printf("%lld %lld\n", a[runs / 2], b[runs / 2]);
  return 0;
}
