#pragma once
// Typed array and pointer list on top of KIT_HeapBuf.
#include <cstdint>
#include <cstring>

#include "framework/kit_heapbuf.h"

template <class T>
class KIT_TypedBuf {
 public:
  explicit KIT_TypedBuf(int32_t granularity = 4096) : mBuf(granularity) {}
  // Resizes to count elements; the result is the data (null for 0). Compare
  // Count() with count to detect a failed grow.
  T* Resize(int64_t count, bool shrinkAllowed = false) {
    return static_cast<T*>(mBuf.SetByteSize(count < 0 ? 0 : count * int64_t(sizeof(T)), shrinkAllowed));
  }
  T* Get() const { return mBuf.Size() ? static_cast<T*>(mBuf.Data()) : nullptr; }
  int32_t Count() const { return int32_t(mBuf.Size() / int32_t(sizeof(T))); }
  void Clear() {
    if (Get()) std::memset(static_cast<void*>(Get()), 0, size_t(mBuf.Size()));
  }
  T& operator[](int64_t i) const { return Get()[i]; }

 private:
  KIT_HeapBuf mBuf;
};

// A list of pointers; whether it owns them is its owner's rule.
template <class T>
class KIT_PtrList {
 public:
  KIT_PtrList() : mBuf(4096) {}
  int32_t Count() const { return mBuf.Size() / int32_t(sizeof(T*)); }
  T* Get(int64_t i) const {
    return i >= 0 && i < Count() ? static_cast<T**>(mBuf.Data())[i] : nullptr;
  }
  // False (and nothing added) when the list cannot grow.
  bool Add(T* item) { return Insert(Count(), item); }
  bool Insert(int64_t i, T* item) {
    int32_t n = Count();
    int64_t want = (int64_t(n) + 1) * int64_t(sizeof(T*));
    T** data = static_cast<T**>(mBuf.SetByteSize(want, false));
    if (!data || mBuf.Size() != want) return false;
    if (i < 0) i = 0;
    if (i > n) i = n;
    std::memmove(data + i + 1, data + i, size_t(n - i) * sizeof(T*));
    data[i] = item;
    return true;
  }
  // Removes entry i (the caller deletes the item by its own rule).
  void Delete(int64_t i, bool deleteItem = false) {
    int32_t n = Count();
    if (i < 0 || i >= n) return;
    T** data = static_cast<T**>(mBuf.Data());
    if (deleteItem) delete data[i];
    std::memmove(data + i, data + i + 1, size_t(n - 1 - i) * sizeof(T*));
    mBuf.SetByteSize(int64_t(n - 1) * int64_t(sizeof(T*)), false);
  }
  // With deleteItems, deletes from the last item to the first (through the
  // deleter when given); then the list is empty, its block kept.
  void RemoveAllItems(bool deleteItems, void (*deleter)(T*) = nullptr) {
    if (deleteItems) {
      for (int32_t i = Count() - 1; i >= 0; --i) {
        T* item = Get(i);
        if (item) {
          if (deleter)
            deleter(item);
          else
            delete item;
        }
        mBuf.SetByteSize(int64_t(i) * int64_t(sizeof(T*)), false);
      }
    }
    mBuf.SetByteSize(0, false);
  }
  // Frees the list's own block (items untouched).
  void FreeBlock() { mBuf.SetByteSize(0, true); }

 private:
  KIT_HeapBuf mBuf;
};
