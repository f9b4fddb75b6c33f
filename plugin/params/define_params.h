#pragma once
// Gives the framework's neutral parameters their definitions from the
// parameter rows, and forms the preset keys.
#include <string>
#include <vector>

#include "framework/ieffect_base.h"
#include "shared/name_tables.h"

// Defines every parameter of plug (which holds pidx::kCount of them); the
// LFO wave parameters offer lfoWaveNames. Returns the preset keys, one per
// parameter in index order.
std::vector<std::string> DefineAllParams(IEffectBase& plug, NameTable lfoWaveNames);

// A parameter's preset key: its name with every blank removed.
std::string ParamKey(const char* name);
