// Preloaded into a test program, gives it transparent huge pages as a
// system set to "always" has them, on a system set to "madvise": every
// anonymous mapping the program makes asks for huge pages.
#define _GNU_SOURCE
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  void* map = (void*)syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
  if (map != MAP_FAILED && (flags & MAP_ANONYMOUS)) syscall(SYS_madvise, map, length, MADV_HUGEPAGE);
  return map;
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  return mmap(addr, length, prot, flags, fd, offset);
}
