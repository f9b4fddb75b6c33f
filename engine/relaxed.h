#pragma once
// A value that one thread writes while another reads it: every access is a
// single relaxed atomic load or store (a plain move on x86-64), so a reader
// never sees a torn value. Read-modify-write is deliberately not offered:
// a value with one writer is loaded, changed and stored.
//
// The value is kept as a plain T so that its address can serve as a
// modulation depth or source pointer; whoever reads through such a pointer
// uses LoadRelaxed.
#include <type_traits>

template <class T>
inline T LoadRelaxed(const T* p) {
  T v;
  __atomic_load(p, &v, __ATOMIC_RELAXED);
  return v;
}

template <class T>
inline void StoreRelaxed(T* p, T v) {
  __atomic_store(p, &v, __ATOMIC_RELAXED);
}

template <class T>
class Relaxed {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "one machine word");

 public:
  constexpr Relaxed(T v = T()) : mValue(v) {}
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;

  T load() const { return LoadRelaxed(&mValue); }
  void store(T v) { StoreRelaxed(&mValue, v); }
  operator T() const { return load(); }
  Relaxed& operator=(T v) {
    store(v);
    return *this;
  }
  // For readers that take the value through a pointer (LoadRelaxed).
  const T* Address() const { return &mValue; }

 private:
  alignas(sizeof(T)) T mValue;
};
