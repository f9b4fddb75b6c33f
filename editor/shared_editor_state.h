#pragma once
// What the editors of one process share: a colour theme applies to every
// open editor, and an overlay asked for while another is up falls back to
// the overlay any editor showed last. Each is one atomic word, since every
// editor lives on the thread that built it; an editor applies the shared
// theme at its next tick.
#include <atomic>
#include <cstdint>

// The theme in use (0 in a new process).
std::atomic<int32_t>& SharedColourTheme();
// The index of the overlay list shown last by any editor.
std::atomic<int32_t>& SharedLastOverlayIndex();
