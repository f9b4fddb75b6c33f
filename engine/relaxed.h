#pragma once
// A value that one thread writes while another reads it: every access is a
// single relaxed atomic load or store (a plain move on x86-64), so a reader
// never sees a torn value. Read-modify-write is deliberately not offered:
// a value with one writer is loaded, changed and stored.
#include <atomic>

template <class T>
class Relaxed {
 public:
  constexpr Relaxed(T v = T()) : mValue(v) {}
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;

  T load() const { return mValue.load(std::memory_order_relaxed); }
  void store(T v) { mValue.store(v, std::memory_order_relaxed); }
  operator T() const { return load(); }
  Relaxed& operator=(T v) {
    store(v);
    return *this;
  }

 private:
  std::atomic<T> mValue;
};
