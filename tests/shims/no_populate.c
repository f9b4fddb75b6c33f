// Preloaded into a test program, gives it the memory conditions of a kernel
// before 5.14 run by a user without special rights (a default container):
// madvise refuses MADV_POPULATE_WRITE as an unknown request, the lock limit
// is 64 KiB (or VT_LOCK_LIMIT bytes: 0 refuses every lock), and the right to
// lock beyond it (CAP_IPC_LOCK) is given up by a program started as root.
#define _GNU_SOURCE
#include <errno.h>
#include <linux/capability.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kPopulateWrite = 23, kLockLimit = 64 << 10 };

int madvise(void* addr, size_t length, int advice) {
  if (advice == kPopulateWrite) {
    errno = EINVAL;
    return -1;
  }
  return (int)syscall(SYS_madvise, addr, length, advice);
}

// Before main, on the only thread: the threads started later inherit both.
__attribute__((constructor)) static void dropLockRights(void) {
  const char* bytes = getenv("VT_LOCK_LIMIT");
  const rlim_t lockLimit = bytes && *bytes ? (rlim_t)strtoull(bytes, NULL, 10) : kLockLimit;
  const struct rlimit limit = {lockLimit, lockLimit};
  setrlimit(RLIMIT_MEMLOCK, &limit);
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2];
  if (syscall(SYS_capget, &header, data) != 0) return;
  const unsigned bit = 1u << CAP_IPC_LOCK;
  data[0].effective &= ~bit;
  data[0].permitted &= ~bit;
  data[0].inheritable &= ~bit;
  syscall(SYS_capset, &header, data);
}
