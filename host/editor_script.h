#pragma once
// The editor command's script: one command a line. Input commands take
// editor pixel positions; answer commands queue what the next prompt of
// their kind receives.
//
//   click|down|up|double X Y [right|shift|ctrl|alt|cmd]...
//   drag X1 Y1 X2 Y2 [STEPS] [modifiers]...
//   move X Y          wheel X Y DY        key NAME|CHAR      tick [N]
//   menu I[/J]|"TEXT"|cancel    text STRING|cancel
//   dialog ok|yes|no|cancel|dismiss     file PATH|cancel
//   set INDEX=VALUE   snap FILE
//
// Blank lines and lines starting with '#' are skipped. A text may be given
// in double quotes (\" and \\ inside).
#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

struct ScriptModifiers {
  bool right = false;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool cmd = false;
};

struct ScriptCommand {
  enum Kind { kClick, kDown, kUp, kDouble, kDrag, kMove, kWheel, kKey, kTick, kMenu, kText, kDialog, kFile, kSet, kSnap };
  Kind kind = kClick;
  int line = 0;
  int x = 0, y = 0, x2 = 0, y2 = 0;
  long count = 1;        // drag steps, tick count
  double amount = 0.0;   // wheel DY, set VALUE
  long param = 0;        // set INDEX
  ScriptModifiers mods;
  std::string text;      // key, menu text, text answer, dialog word, file path, snap file
  int index = -1;        // menu I
  int subIndex = -1;     // menu J
  bool cancel = false;   // menu, text, file: cancel
};

// A key the key command names, and the platform key it sends: the virtual
// key code and the characters.
struct ScriptKey {
  const char* name;
  uint16_t code;
  const char* chars;
};
// The named key (space, up, down, left, right, return, enter, tab, escape,
// delete), or null.
const ScriptKey* FindScriptKey(const std::string& name);
// The first named key with this virtual code, or null.
const ScriptKey* FindScriptKeyByCode(uint16_t code);

// Throws HostError("script NAME line N: ...") for an unknown command or a
// bad number.
std::vector<ScriptCommand> ParseScript(const std::string& text, const std::string& name);
// Throws when a position lies outside the editor or a parameter index is
// not one of the plug-in's.
void CheckScript(const std::vector<ScriptCommand>& commands, const std::string& name, int width, int height,
                 int paramCount);

}  // namespace vhost
