/* A GL driver whose load does not end until a test lets it: with HALCYRA_TEST_DRIVER_GATE naming a
   folder, its constructor makes "loading" there, then waits until the writer of the "release" FIFO
   there closes it, and makes "loaded" before it returns. A gate that never opens holds the load, as
   a driver's constructors on a loaded machine do for long. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void mark(const char* folder, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

__attribute__((constructor)) static void wait_at_gate(void) {
  const char* folder = getenv("HALCYRA_TEST_DRIVER_GATE");
  if (!folder || !*folder) return;
  mark(folder, "loading");
  char path[4096];
  snprintf(path, sizeof path, "%s/release", folder);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    close(fd);
  }
  mark(folder, "loaded");
}
