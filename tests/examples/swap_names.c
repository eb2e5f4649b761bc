/* swap_names.c: what a member of a team does to the index folder while
 * root's simpleindex runs: it swaps an entry of its own (a symbolic link)
 * with simpleindex's state or lock file, atomically
 * (renameat2(RENAME_EXCHANGE)), over and over.
 *
 *   swap_names <count> <a> <b> [<a> <b>...]
 *
 * swaps each pair in turn, <count> swaps in all (a swap that fails, the
 * name being away for a moment, counts too). Exit code 0, or 2 for a
 * usage error. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

static int exchange(char const* a, char const* b) {
  return (int)syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b,
                      RENAME_EXCHANGE);
}

int main(int argc, char** argv) {
  long count, round;
  int pairs;
  if (argc < 4 || (argc - 2) % 2 != 0 || (count = strtol(argv[1], NULL, 10)) <= 0) {
    fprintf(stderr, "usage: swap_names <count> <a> <b> [<a> <b>...]\n");
    return 2;
  }
  pairs = (argc - 2) / 2;
  for (round = 0; round < count; ++round) {
    int const i = (int)(round % pairs);
    exchange(argv[2 + 2 * i], argv[3 + 2 * i]);
  }
  return 0;
}
