#pragma once
// SIGINT and SIGTERM in the test host: a temporary output file that exists
// when the user interrupts (a long render, a state or editor frame being
// written, a preset the plug-in writes) is removed, and the process then
// ends by the same signal with its default action, so that the exit status
// stays 130 or 143. Only the host installs these handlers: the plug-in runs
// inside other hosts as well and never takes their signals over; it tells
// the host of its own temporary files through the pending-file property.
#include "shared/file_replace.h"

namespace vhost {

// Installs the handlers; called once, first thing in main.
void InstallInterruptHandlers();

// Notes a temporary file an interruption must remove (pending true), or
// forgets it again. The path is copied into a slot prepared beforehand, so
// the handler only reads it (async-signal-safe calls only there).
void NotePendingFile(const char* path, bool pending);

// The hook that notes the writers' and the plug-in's temporary files.
vtfile::PendingFileHook PendingFileNotes();

// Tests: with VELLUMTIDE_HOST_RAISE=STAGE:INT or STAGE:TERM in the
// environment the host raises that signal itself when it reaches the named
// stage, as a user pressing the keys then would: "render" as the render
// starts, "write" as soon as a temporary output file exists (its own or the
// plug-in's).
void ReachStage(const char* stage);

}  // namespace vhost
