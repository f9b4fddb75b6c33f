#pragma once
// TEMPORARY editor: a small layout of toolkit controls that the component
// shows until the full editor exists (a background, a film-strip knob on
// the line 1 input gain, the line 1 delay mode as a text menu, the line 1
// on switch and a label). Its images come from the editor's image
// generator.
#include "framework/ieffect_base.h"

class IGraphicsMac;

// The editor surface with the layout attached (AttachEditor is the caller's).
IGraphicsMac* BuildInterimEditor(IEffectBase* plug, const char* bundleID);
