#pragma once
// Which parameter changes the render path may not handle itself.
#include <cstdint>

// True for a parameter whose case re-defines a parameter, or builds,
// replaces or frees engine objects: in render mode its change is deferred
// to the next call into the instance on another thread.
bool CaseNeedsOrdinaryThread(int32_t paramIdx);
