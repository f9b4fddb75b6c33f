/*
 * Hands out two process-wide atomics, each built at first use, so static initialisation order
 * cannot matter.
 */
#include "editor/shared_editor_state.h"

#include "editor/editor_records.h"

std::atomic<int32_t>& SharedColourTheme() {
  static std::atomic<int32_t> theme{0};
  return theme;
}

std::atomic<int32_t>& SharedLastOverlayIndex() {
  static std::atomic<int32_t> index{kOptionsOverlayList};
  return index;
}
