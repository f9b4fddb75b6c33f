#pragma once
// The process-wide font-name cache: font names the toolkit has resolved,
// each with the face's own name, sorted by name (byte-wise). The toolkit's
// font lookup searches it by bisection and inserts in sorted position, both
// while it holds the cache's mutex.
#include <cstdint>
#include <mutex>

// Entry callbacks: keys are C strings compared as strcmp, copied with their
// terminator and freed; values are heap strings (the face's own name).
int EmuFontCacheCompareKeys(const void* a, const void* b);
void* EmuFontCacheCopyKey(const void* key);
void EmuFontCacheFreeKey(void* key);
void EmuFontCacheReleaseValue(void* value);

class EmuFontCacheTable {
 public:
  std::recursive_mutex& Mutex();
  int Count();
  // Position of the first entry whose key is not below key; found is set
  // when that entry's key equals it.
  int Find(const char* key, bool* found);
  const char* KeyAt(int i);
  const char* ValueAt(int i);
  // Inserts {copy of key, value} at position i (from Find), taking the value.
  // False when the table cannot grow (the value is then released).
  bool InsertAt(int i, const char* key, char* value);
  // Releases the old value of entry i and stores value.
  void ReplaceValueAt(int i, char* value);
};

EmuFontCacheTable& EmuFontCache();

// Exit handlers: every entry's key and value released and the storage freed;
// then the mutex (a constant-initialised object, nothing to free).
void EmuFontCacheDestroy();
void EmuDestroyCacheMutex();
