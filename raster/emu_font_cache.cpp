/*
 * Keeps pairs of key and value strings sorted by key in one contiguous byte buffer, created on
 * first use together with the exit handlers. Lookups bisect the buffer and return a position, and
 * insertion opens a gap there with memmove. One recursive mutex guards the buffer, so table
 * methods can call each other while holding it. A position from Find goes stale once another
 * thread inserts, so a caller holds Mutex() from Find until it is done with the position.
 */
#include "raster/emu_font_cache.h"

#include <cstdlib>
#include <cstring>

#include "framework/kit_heapbuf.h"
#include "raster/emu_context.h"

namespace {

struct Entry {
  void* key;
  void* value;
};

// Constant-initialised: usable from any static initialiser.
std::recursive_mutex gCacheMutex;
// Heap-allocated so that its storage is freed only by EmuFontCacheDestroy.
KIT_HeapBuf* gEntries = nullptr;

// Callers hold gCacheMutex, because the null test and the creation are not atomic by themselves.
KIT_HeapBuf& Entries() {
  if (!gEntries) {
    EmuInstallExitHandlers();
    gEntries = new KIT_HeapBuf(4096);
  }
  return *gEntries;
}

Entry* EntryData() { return static_cast<Entry*>(Entries().Data()); }

}  // namespace

int EmuFontCacheCompareKeys(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}
void* EmuFontCacheCopyKey(const void* key) { return strdup(static_cast<const char*>(key)); }
void EmuFontCacheFreeKey(void* key) { std::free(key); }
void EmuFontCacheReleaseValue(void* value) { std::free(value); }

std::recursive_mutex& EmuFontCacheTable::Mutex() { return gCacheMutex; }

int EmuFontCacheTable::Count() {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  return Entries().Size() / int32_t(sizeof(Entry));
}

// Entries before lo are below key, and those from hi on are not. With Arial, Courier, Times and
// the key Helvetica, lo moves to 2 at Courier, hi to 2 at Times, and 2 is returned.
int EmuFontCacheTable::Find(const char* key, bool* found) {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  int lo = 0, hi = Count();
  if (found) *found = false;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = EmuFontCacheCompareKeys(EntryData()[mid].key, key);
    if (c == 0) {
      if (found) *found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

const char* EmuFontCacheTable::KeyAt(int i) {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  return i >= 0 && i < Count() ? static_cast<const char*>(EntryData()[i].key) : nullptr;
}

// The string stays the table's: ReplaceValueAt or EmuFontCacheDestroy frees it, so hold the mutex
// while reading it.
const char* EmuFontCacheTable::ValueAt(int i) {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  return i >= 0 && i < Count() ? static_cast<const char*>(EntryData()[i].value) : nullptr;
}

bool EmuFontCacheTable::InsertAt(int i, const char* key, char* value) {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  const int n = Count();
  void* copy = key ? EmuFontCacheCopyKey(key) : nullptr;
  const int64_t want = int64_t(n + 1) * int64_t(sizeof(Entry));
  if (!copy || !Entries().SetByteSize(want, false) || Entries().Size() != want) {
    EmuFontCacheFreeKey(copy);
    EmuFontCacheReleaseValue(value);
    return false;
  }
  if (i < 0) i = 0;
  if (i > n) i = n;
  // Fetched only after the resize, which may move the storage. Inserting at 1 of 3 entries then
  // shifts two up.
  Entry* e = EntryData();
  std::memmove(e + i + 1, e + i, size_t(n - i) * sizeof(Entry));
  e[i] = {copy, value};
  return true;
}

// value must not be the pointer already stored, since that block is freed first.
void EmuFontCacheTable::ReplaceValueAt(int i, char* value) {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  if (i < 0 || i >= Count()) {
    EmuFontCacheReleaseValue(value);
    return;
  }
  EmuFontCacheReleaseValue(EntryData()[i].value);
  EntryData()[i].value = value;
}

EmuFontCacheTable& EmuFontCache() {
  static EmuFontCacheTable table;
  return table;
}

void EmuFontCacheDestroy() {
  std::lock_guard<std::recursive_mutex> lock(gCacheMutex);
  if (!gEntries) return;
  const int n = gEntries->Size() / int32_t(sizeof(Entry));
  Entry* e = static_cast<Entry*>(gEntries->Data());
  for (int i = 0; i < n; ++i) {
    EmuFontCacheFreeKey(e[i].key);
    EmuFontCacheReleaseValue(e[i].value);
  }
  delete gEntries;
  gEntries = nullptr;
}

void EmuDestroyCacheMutex() {}
