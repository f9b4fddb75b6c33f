/*
 * Builds the report by appending to one string that the helpers share: the root, three counted
 * lists, then the menu tree, depth first. Item texts come from the menu itself, while preset keys
 * are asked of the model.
 */
#include "plugin/presets/preset_report.h"

#include "shared/line_escape.h"

#include <cstdio>
#include <vector>

namespace {

void ListLines(std::string& out, std::string_view plural, std::string_view singular,
               const std::vector<PresetEntry>& entries) {
  out += std::string(plural) + ": " + std::to_string(entries.size()) + "\n";
  for (const PresetEntry& e : entries) out += std::string(singular) + ": " + EscapeReportText(e.key) + "\n";
}

// The order of the tests picks the label: a submenu comes before a key and a key before the
// disabled flag, so a disabled item with a key is still listed as a preset. Depth 1 indents by two
// blanks, depth 2 by four.
void MenuLines(std::string& out, const PresetMenuModel& model, const IPopupMenu& menu, int32_t depth) {
  const std::string indent(size_t(2 * depth), ' ');
  for (int32_t i = 0; i < menu.NItems(); ++i) {
    const IPopupMenuItem& item = *menu.GetItem(i);
    const std::string text = EscapeReportText(item.mText.Get());
    const std::string key = model.ItemKey(&menu, i);
    if (item.mSubmenu)
      out += indent + "folder: " + text;
    else if (!key.empty())
      out += indent + "preset: " + text + " = " + EscapeReportText(key);
    else if (item.mFlags & kMenuItemDisabled)
      out += indent + "header: " + text;
    else
      out += indent + "item: " + text;
    if (item.mFlags & kMenuItemChecked) out += " (checked)";
    out += "\n";
    // Recurses after the line end, so a folder's items follow its own line.
    if (item.mSubmenu) MenuLines(out, model, *item.mSubmenu, depth + 1);
  }
}

}  // namespace

std::string EscapeReportText(std::string_view text) { return EscapeLineText(text); }

std::string DescribePresets(std::string_view root, const PresetLists& lists, const PresetMenuModel& menu) {
  std::string out = "root: " + EscapeReportText(root) + "\n";
  ListLines(out, "folders", "folder", lists.folders);
  ListLines(out, "files", "file", lists.files);
  ListLines(out, "steps", "step", lists.steps);
  out += "menu:\n";
  MenuLines(out, menu, menu.Root(), 1);
  return out;
}
