#pragma once
// A test aid: the parameter handler notes every call it makes on a thread
// whose trace is set, with its nesting depth (0 for a call from outside the
// handler), so tests can check the order of bulk passes and the nested calls
// of the cases. Off (null) unless a test sets it.
#include <cstdint>
#include <vector>

struct HandlerCall {
  int32_t index;
  int32_t depth;
  friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
};

void SetHandlerTrace(std::vector<HandlerCall>* trace);

// Notes a call for as long as it lives.
class HandlerCallNote {
 public:
  explicit HandlerCallNote(int32_t index);
  ~HandlerCallNote();
  HandlerCallNote(const HandlerCallNote&) = delete;
  HandlerCallNote& operator=(const HandlerCallNote&) = delete;

 private:
  bool mCounted = false;  // whether this call raised its thread's depth
};
