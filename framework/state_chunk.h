#pragma once
// The plug-in state as one byte block in native byte order: appended at its
// end, read at an advancing position (-1 once a read ran past the end).
#include <cstdint>
#include <cstring>

#include "framework/kit_heapbuf.h"

class StateChunk {
 public:
  StateChunk() : mBuf(4096) {}

  // Appends n bytes; false (and nothing written) when the block cannot grow.
  bool Append(const void* bytes, int64_t n);
  // Reads n bytes at pos into out; returns pos + n, or -1 when they are not
  // all there (out untouched). A negative pos stays as it is.
  int32_t Read(void* out, int64_t n, int32_t pos) const;

  template <class T>
  bool Put(const T& v) {
    return Append(&v, sizeof(T));
  }
  template <class T>
  int32_t Get(T* v, int32_t pos) const {
    return Read(v, sizeof(T), pos);
  }

  const uint8_t* Data() const { return static_cast<const uint8_t*>(mBuf.Data()); }
  int32_t Size() const { return mBuf.Size(); }
  void Clear() { mBuf.SetByteSize(0, false); }

 private:
  KIT_HeapBuf mBuf;
};
