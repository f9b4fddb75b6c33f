#pragma once
// A test aid: the parameter handler notes every call it makes on a thread
// whose trace is set, so tests can check the order of bulk passes and the
// nested calls of the cases. Off (null) unless a test sets it.
#include <cstdint>
#include <vector>

void SetHandlerTrace(std::vector<int32_t>* trace);
void NoteHandlerCall(int32_t index);
