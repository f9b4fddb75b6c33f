/*
 * Sets and appends text through PutText, which sizes the buffer, moves the kept tail, copies and
 * terminates. The used size includes the terminator. If the buffer cannot grow, the old text
 * stays.
 */
#include "framework/kit_string.h"

#include <cstring>

void KIT_String::PutText(int64_t p, const char* s, int64_t n, int64_t k) {
  if (p == 0 && n == 0 && k == 0) {
    char* d = static_cast<char*>(mBuf.SetByteSize(1, false));
    if (d && mBuf.Size() == 1) d[0] = 0;
    return;
  }
  if (p < 0 || n <= 0 || k < 0) return;
  int64_t before = mBuf.Size();
  int64_t need = p + n + k + 1;
  if (before < need) {
    // Growing may move the block, so a source inside it is kept as an offset and rebased, as when
    // a string is appended to itself.
    const char* old = static_cast<const char*>(mBuf.Data());
    bool inside = old && s >= old && s < old + mBuf.Allocated();
    int64_t offset = inside ? s - old : 0;
    mBuf.SetByteSize(need, false);
    if (inside) s = static_cast<const char*>(mBuf.Data()) + offset;
  }
  if (mBuf.Size() < need) return;
  char* d = static_cast<char*>(mBuf.Data());
  if (k > 0) std::memmove(d + p + n, d + p, size_t(k));
  if (s) std::memmove(d + p, s, size_t(n));
  d[p + n + k] = 0;
  // Cut only after the copy: "hello" set to "abc" goes from 6 bytes to 4.
  if (need < before) mBuf.SetByteSize(need, false);
}

void KIT_String::Set(const char* text) {
  int64_t n = text ? int64_t(std::strlen(text)) : 0;
  PutText(0, text, n, 0);
}

void KIT_String::Set(const char* text, int64_t m) {
  int64_t n = text && m > 0 ? int64_t(strnlen(text, size_t(m))) : 0;
  PutText(0, text, n, 0);
}

void KIT_String::Append(const char* text) {
  int64_t n = text ? int64_t(std::strlen(text)) : 0;
  PutText(Length(), text, n, 0);
}

const char* KIT_String::Get() const { return mBuf.Size() ? static_cast<const char*>(mBuf.Data()) : ""; }
