#pragma once
// Between the run loop and the unit-event listeners, both of this library:
// a listener created with a notification interval has its events queued
// and delivered by the run loop it names.
#include <cstdint>

class NSRunLoop;
struct ComponentInstanceRecord;

// Delivers the queued events that have waited their interval to the
// listeners of this loop whose mode runs in `mode`, on the calling thread
// (the loop's own). Returns when the next queued events fall due
// (INT64_MAX: none), on the run loop's clock.
int64_t PlatformDeliverListenerEvents(NSRunLoop* loop, const char* mode);
// The loop is being destroyed: its listeners' queued events are dropped,
// and so are the events sent to them later.
void PlatformForgetRunLoop(NSRunLoop* loop);
// A unit was closed: its events waiting in any listener's queue are dropped,
// and those a loop has taken out are not delivered.
void PlatformDropUnitEvents(ComponentInstanceRecord* unit);
// Whether the unit is open (by its record, which is never freed).
bool PlatformComponentIsOpen(ComponentInstanceRecord* unit);
// Whether a timer or a listener added for mode `item` runs while a loop
// runs in mode `running` (the common modes run in each of their modes).
bool PlatformRunsInMode(const char* item, const char* running);
