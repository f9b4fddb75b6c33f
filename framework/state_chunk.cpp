#include "framework/state_chunk.h"

bool StateChunk::Append(const void* bytes, int64_t n) {
  if (n <= 0) return n == 0;
  int64_t old = mBuf.Size();
  uint8_t* d = static_cast<uint8_t*>(mBuf.SetByteSize(old + n, false));
  // A failed grow leaves the size unchanged: copying would run past the block.
  if (!d || mBuf.Size() != old + n) return false;
  std::memcpy(d + old, bytes, size_t(n));
  return true;
}

int32_t StateChunk::Read(void* out, int64_t n, int32_t pos) const {
  if (pos < 0) return pos;
  if (n < 0 || int64_t(pos) + n > mBuf.Size()) return -1;
  if (n) std::memcpy(out, static_cast<const uint8_t*>(mBuf.Data()) + pos, size_t(n));
  return int32_t(pos + n);
}
