// Times the start-up of several programs taking turns, run by run: A, B, A, B, ... so that each
// sees the same machine, where blocks of runs of one and then the other drift apart as the
// machine's load and clock change. Prints, for each program, its median wall time from start to
// reaped end in microseconds, then its ratio to the first program's.
//
//   interleave RUNS WARMUP -- PROGRAM [ARG...] -- PROGRAM [ARG...] ...
//
// Each program runs with this process's environment, its output thrown away.
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kMaxPrograms = 8 };

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

// One run of `argv`, its standard output and error on /dev/null: the seconds it took.
static double RunOnce(char** argv, posix_spawn_file_actions_t* actions) {
  const double start = Now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(1);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return Now() - start;
}

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: interleave RUNS WARMUP -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const int warmup = atoi(argv[2]);
  char** programs[kMaxPrograms];
  int count = 0;
  for (int i = 3; i < argc && count < kMaxPrograms; ++i) {
    if (strcmp(argv[i], "--") != 0) continue;
    argv[i] = NULL;  // ends the previous program's arguments
    if (i + 1 < argc) programs[count++] = &argv[i + 1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double* times[kMaxPrograms];
  for (int p = 0; p < count; ++p) times[p] = malloc(sizeof(double) * (size_t)runs);
  for (int run = -warmup; run < runs; ++run) {
    for (int p = 0; p < count; ++p) {
      const double took = RunOnce(programs[p], &actions);
      if (run >= 0) times[p][run] = took;
    }
  }
  double first = 0;
  for (int p = 0; p < count; ++p) {
    qsort(times[p], (size_t)runs, sizeof(double), Compare);
    const double median = times[p][runs / 2];
    if (p == 0) first = median;
    printf("%.1f %.4f\n", median * 1e6, median / first);
  }
  return 0;
}
