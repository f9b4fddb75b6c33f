#pragma once
// NUL-terminated text in a KIT_HeapBuf of granularity 128.
#include <cstdint>

#include "framework/kit_heapbuf.h"

class KIT_String {
 public:
  KIT_String() : mBuf(128) {}
  explicit KIT_String(const char* text) : mBuf(128) { Set(text); }
  KIT_String(const KIT_String& other) : mBuf(128) { Set(other.Get()); }
  KIT_String& operator=(const KIT_String& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }

  // Writes n characters of source at position p, first moving `keep`
  // characters at p up by n; p = n = keep = 0 empties the string.
  void PutText(int64_t p, const char* source, int64_t n, int64_t keep);
  void Set(const char* text);
  // At most m characters, up to the first NUL among them.
  void Set(const char* text, int64_t m);
  void Append(const char* text);
  // Never null: an empty string reads as a shared empty text.
  const char* Get() const;
  int64_t Length() const { return mBuf.Size() ? mBuf.Size() - 1 : 0; }
  // Bytes in use: length + 1 after a change, 0 before the first.
  int32_t Used() const { return mBuf.Size(); }

 private:
  KIT_HeapBuf mBuf;
};
