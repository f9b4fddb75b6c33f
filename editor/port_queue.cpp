#include "editor/port_queue.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest start of s that fits n bytes and ends between characters.
size_t FittingLength(std::string_view s, size_t n) {
  if (s.size() <= n) return s.size();
  size_t k = n;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return k;
}

}  // namespace

void PortCall::AddText(int32_t field, std::string_view s) {
  if (field < 0 || field >= kMaxTexts) return;
  size_t used = 0;
  for (int32_t f = 0; f < field; ++f) used += textLength[f];
  // What the later fields may still need is not known: a field takes what
  // is left, up to 255 bytes.
  const size_t room = std::min<size_t>(kTextBytes - used, 255);
  const size_t n = FittingLength(s, room);
  std::memcpy(text + used, s.data(), n);
  textLength[field] = uint8_t(n);
}

std::string_view PortCall::Text(int32_t field) const {
  if (field < 0 || field >= kMaxTexts) return {};
  size_t at = 0;
  for (int32_t f = 0; f < field; ++f) at += textLength[f];
  return {text + at, textLength[field]};
}

PortQueue::PortQueue() {
  for (size_t i = 0; i < kCapacity; ++i) mCells[i].sequence.store(i, std::memory_order_relaxed);
}

// A bounded ring in which each cell's sequence number says whose turn it
// is: equal to the position, a writer may claim it; position + 1, the
// reader may take it.
bool PortQueue::Push(const PortCall& call) {
  size_t position = mPushPosition.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = mCells[position & (kCapacity - 1)];
    const size_t sequence = cell.sequence.load(std::memory_order_acquire);
    const intptr_t difference = intptr_t(sequence) - intptr_t(position);
    if (difference == 0) {
      if (mPushPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        cell.call = call;
        cell.sequence.store(position + 1, std::memory_order_release);
        return true;
      }
    } else if (difference < 0) {
      return false;
    } else {
      position = mPushPosition.load(std::memory_order_relaxed);
    }
  }
}

bool PortQueue::Pop(PortCall& call) {
  const size_t position = mPopPosition.load(std::memory_order_relaxed);
  Cell& cell = mCells[position & (kCapacity - 1)];
  if (cell.sequence.load(std::memory_order_acquire) != position + 1) return false;
  call = cell.call;
  cell.sequence.store(position + kCapacity, std::memory_order_release);
  mPopPosition.store(position + 1, std::memory_order_relaxed);
  return true;
}
