#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT in the test host: a temporary output
// file that exists when the user interrupts or the terminal goes away (a
// long render, a state or editor frame being written, a preset the plug-in
// writes) is removed, and the process then ends by the same signal with its
// default action, so that the exit status stays 128 + the signal (130 for
// SIGINT, 143 for SIGTERM). A signal ignored when the host started (nohup)
// stays ignored. SIGXFSZ is ignored: past a file-size limit a write fails
// with "File too large", which the writer reports, and its temporary file is
// removed. Only the host installs these handlers: the plug-in runs inside
// other hosts as well and never takes their signals over; it tells the host
// of its own temporary files through the pending-file property.
#include "shared/file_replace.h"

namespace vhost {

// Installs the handlers; called once, first thing in main.
void InstallInterruptHandlers();

// Notes a temporary file an interruption must remove (pending true), or
// forgets it again. The path is copied into a slot prepared beforehand, so
// the handler only reads it (async-signal-safe calls only there).
void NotePendingFile(const char* path, bool pending);

// The hook that notes the writers' and the plug-in's temporary files, and
// holds the handled signals while a writer makes a file and notes it.
vtfile::PendingFileHook PendingFileNotes();

// Tests: with VELLUMTIDE_HOST_RAISE=STAGE:SIGNAL (INT, TERM, HUP or QUIT)
// in the environment the host raises that signal itself when it reaches the
// named stage, as a user pressing the keys then would: "render" as the
// render starts, "create" between the creation of a temporary output file
// (its own or the plug-in's) and its note, "write" as soon as it is noted.
void ReachStage(const char* stage);

}  // namespace vhost
