// Menus, text entry, dialogs, panels and links of the surface.
#include <cstring>

#include "gui/cocoa_formatter.h"
#include "gui_fixture.h"
#include "platform/ns_services.h"

namespace guitest {
namespace {

// Runs the surface's prompts against a backend that stands in for the platform. A test queues the
// user's answers first (menuPicks, alertAnswers, panelAnswers), then calls the surface, then
// checks both the result and what the backend recorded (menusShown, alerts, panels, urls).
// Attach() gives the surface its view and has to precede any prompt that should appear; two tests
// also call before it to pin down the refusal. EnteredTextRules needs no surface and checks the
// text parsing alone.
class PromptTest : public EditorFixture {
 protected:
  IRECT box{10, 10, 60, 30};
};

TEST_F(PromptTest, MenuPrefixSubmenuChoiceAndDismissal) {
  Attach();
  IPopupMenu menu;
  menu.mPrefix = IPopupMenu::kPrefixTwo;
  menu.AppendItem("A");
  menu.AppendItem("B", IPopupMenuItem::kChecked | IPopupMenuItem::kIndented);
  menu.AppendItem("C");
  IPopupMenuItem* folder = menu.AppendItem("F");
  folder->mSubmenu = new IPopupMenu;
  folder->mSubmenu->AppendItem("x");
  folder->mSubmenu->AppendItem("y");
  menu.AppendItem("", IPopupMenuItem::kSeparator);
  // A pick is a path of zero-based indices: item 3 of the top menu is F, then item 1 of its
  // submenu is y. The menu returned is the one holding the final choice, so the top menu's own
  // index stays -1.
  backend.menuPicks.push_back({3, 1});
  EXPECT_EQ(g->RunPopupMenu(&menu, &box), folder->mSubmenu);
  EXPECT_EQ(folder->mSubmenu->mChosenItemIdx, 1);
  EXPECT_EQ(menu.mChosenItemIdx, -1);
  // Numbers start at 1 and are padded to two digits; the separator gets none, and the checked and
  // indented flags leave no trace in this record.
  EXPECT_EQ(backend.menusShown.back(), "01: A|02: B|03: C|04: F|-");
  // Dismissed: null, chosen indices untouched.
  EXPECT_EQ(g->RunPopupMenu(&menu, &box), nullptr);
  // The only queued pick was used up by the first run, so this 1 is left over from it.
  EXPECT_EQ(folder->mSubmenu->mChosenItemIdx, 1);
  // A separator counts in the chosen index.
  menu.AppendItem("last");
  backend.menuPicks.push_back({5});
  EXPECT_EQ(g->RunPopupMenu(&menu, &box), &menu);
  EXPECT_EQ(menu.mChosenItemIdx, 5);
}

TEST_F(PromptTest, NoViewNoMenuAndInvertedRectanglesAreTaken) {
  IPopupMenu menu;
  menu.AppendItem("A");
  backend.menuPicks.push_back({0});
  // The refusal comes before the backend is asked, so the queued pick survives and answers the
  // call after Attach().
  EXPECT_EQ(g->RunPopupMenu(&menu, &box), nullptr);  // no view yet
  Attach();
  const IRECT inverted(60, 30, 10, 10);
  EXPECT_EQ(g->RunPopupMenu(&menu, &inverted), &menu);
}

TEST_F(PromptTest, EnumeratedParameterMenuOffersValuesZeroToCountMinusOne) {
  auto* c = Add(new ProbeControl(plug, IRECT(0, 0, 10, 10), 2));
  IParam* p = plug->GetParam(2);
  p->mType = IParam::kTypeEnum;
  p->mMax = 3;
  p->mStep = 1;
  p->AddDisplayText(0, "zero");
  p->AddDisplayText(2, "two");
  p->AddDisplayText(3, "three");
  p->mValue = 2;
  Attach();
  backend.menuPicks.push_back({1});
  g->PromptForParamValue(c, p, &box);
  // Three items for the values 0, 1 and 2: value 1 has no display text and shows as an empty
  // title, and "three" is not listed.
  EXPECT_EQ(backend.menusShown.back(), "zero||two");
  // Item 1 means value 1, which in the range 0 to 3 is 1/3 as the control's normalized value.
  EXPECT_DOUBLE_EQ(c->mValue, 1.0 / 3.0);
  EXPECT_EQ(plug->log.back(), "value 2 0.333333");
}

TEST_F(PromptTest, TextEntryOffersTheValueAndFiltersWhatIsTyped) {
  auto* c = Add(new ProbeControl(plug, IRECT(0, 0, 10, 10), 1));
  IParam* p = plug->GetParam(1);
  p->mMax = 100;
  p->mDisplayPrecision = 2;
  p->mValue = 1.5;
  Attach();
  g->PromptForParamValue(c, p, &box);
  ASSERT_NE(backend.editing, nullptr);
  EXPECT_EQ(backend.editing->stringValue(), "1.50");
  EXPECT_EQ(backend.editing->font().pointSize, 9.0);  // style size 10 x 0.9
  // Emptied first so that the whole seven-character limit is free for the typing.
  backend.editing->setStringValue("");
  // Filtering works character by character and does not check that the result is a number:
  // "15.0-+9" gets through.
  EXPECT_EQ(backend.editing->insertText("1a,5.0-+99"), 7);  // a and , refused, and the 8th character
  EXPECT_EQ(backend.editing->stringValue(), "15.0-+9");
  backend.editing->setStringValue("150");
  backend.editing->endEditing();
  // 150 lies above the maximum of 100 and is clamped, which normalizes to 1.0.
  EXPECT_DOUBLE_EQ(c->mValue, 1.0);
  EXPECT_FALSE(g->GetView()->IsTextEntryOpen());
  // Precision 0: the value truncated.
  p->mDisplayPrecision = 0;
  p->mMin = -10;
  p->mValue = -2.7;
  g->PromptForParamValue(c, p, &box);
  // Truncation goes toward zero; rounding would have given -3.
  EXPECT_EQ(backend.editing->stringValue(), "-2");
  // A scroll closes it without applying.
  backend.editing->setStringValue("5");
  const double before = c->mValue;
  Mouse(NSEventTypeScrollWheel, 5, 5);
  EXPECT_FALSE(g->GetView()->IsTextEntryOpen());
  EXPECT_EQ(c->mValue, before);
}

TEST_F(PromptTest, EnteredTextRules) {
  IParam p;
  p.DefineBool("b");  // with "off" / "on"
  EXPECT_EQ(EnteredTextValue(p, "on"), 1.0);
  IParam plain;
  plain.mType = IParam::kTypeBool;
  plain.DefineDouble("p", "", "", false, 0, 0, 1, 1, 1);
  EXPECT_EQ(EnteredTextValue(plain, "1"), 1.0);  // no display text: the number
  IParam neg;
  neg.DefineDouble("n", "", "", false, 0, -10, 10, 0.1, 1);
  neg.mNegateDisplay = true;
  // The typed text is the displayed value, so the sign is turned back to get the parameter's own.
  EXPECT_EQ(EnteredTextValue(neg, "2.5"), -2.5);
  EXPECT_EQ(EnteredTextValue(neg, "x"), 0.0);
  EXPECT_STREQ(AcceptedEntryCharacters(IParam::kTypeNone), "");
}

TEST_F(PromptTest, DialogAnswers) {
  Attach();
  // The result follows the button's position, not its title: the alternate button gives 7 both as
  // "No" and as "Cancel".
  const struct {
    int type;
    int answer;
    int expect;
    const char* alternate;
  } cases[] = {{4, kPlatformAlertDefault, 1, "No"},     {4, kPlatformAlertAlternate, 7, "No"},
               {3, kPlatformAlertOther, 2, "No"},       {1, kPlatformAlertAlternate, 7, "Cancel"},
               {0, kPlatformAlertCancel, 0, ""}};
  for (const auto& c : cases) {
    backend.alertAnswers.push_back(c.answer);
    EXPECT_EQ(g->ShowMessageDialog("text", "caption", c.type), c.expect) << c.type;
    EXPECT_EQ(backend.alerts.back().alternateButton, c.alternate);
  }
  // Alerts are recorded in the order of the table, so 0, 2 and 3 are the dialogs of types 4, 3 and
  // 1.
  EXPECT_EQ(backend.alerts[0].defaultButton, "Yes");
  EXPECT_EQ(backend.alerts[2].otherButton, "Cancel");
  EXPECT_EQ(backend.alerts[3].defaultButton, "");  // the platform's own OK
  EXPECT_EQ(backend.alerts[0].header, "caption");
}

TEST_F(PromptTest, AskForFileDefaults) {
  KIT_String name("preset"), folder;
  g->AskForFile(&name, kFileSave, &folder, "txt");
  EXPECT_STREQ(name.Get(), "");  // no window: nothing asked
  EXPECT_TRUE(backend.panels.empty());
  Attach();
  // Set again because the refused call above cleared it.
  name.Set("preset");
  backend.panelAnswers.push_back("/a/b.txt");
  g->AskForFile(&name, kFileSave, &folder, "txt fxp");
  ASSERT_EQ(backend.panels.size(), 1u);
  // The empty folder falls back to the desktop, and the panel receives the path with the home
  // directory expanded.
  EXPECT_EQ(backend.panels[0].directory, NSHomeDirectory() + "/Desktop");
  EXPECT_EQ(backend.panels[0].defaultName, "preset");
  EXPECT_EQ(backend.panels[0].fileTypes, (std::vector<std::string>{"txt", "fxp"}));
  EXPECT_FALSE(backend.panels[0].allowsOtherFileTypes);
  EXPECT_STREQ(name.Get(), "/a/b.txt");
  EXPECT_STREQ(folder.Get(), "/a/");
  // Cancelled: empty name, the start folder kept (the literal stays).
  folder.Set("");
  // An empty answer plays the part of the user cancelling.
  backend.panelAnswers.push_back("");
  g->AskForFile(&name, kFileOpen, &folder, "txt");
  EXPECT_STREQ(name.Get(), "");
  EXPECT_STREQ(folder.Get(), "~/Desktop");
  EXPECT_FALSE(backend.panels[1].save);
}

TEST_F(PromptTest, LinksClipboardAndPointer) {
  Attach();
  EXPECT_TRUE(g->OpenLink("/presets/my folder", "", 0, 0));
  EXPECT_TRUE(g->OpenLink("see http://x.org/a", "", 0, 0));  // no URL: counts as opened
  EXPECT_TRUE(g->OpenLink("https://example.org/x?a=1", "", 0, 0));
  // Only two entries: the text without a URL returned true but never reached the backend. The
  // plain path became a file URL with its space escaped.
  EXPECT_EQ(backend.urls, (std::vector<std::string>{"file:///presets/my%20folder", "https://example.org/x?a=1"}));
  KIT_String text;
  EXPECT_FALSE(g->ReadClipboardText(&text));
  backend.WritePasteboard("12.5");
  EXPECT_TRUE(g->ReadClipboardText(&text));
  EXPECT_STREQ(text.Get(), "12.5");
  backend.MoveCursor(NSMakePoint(30, 40));
  g->HidePointer();
  backend.MoveCursor(NSMakePoint(300, 400));
  g->HidePointer();  // the first position is kept
  EXPECT_EQ(g->mHiddenPointerX, 30);
  EXPECT_EQ(g->mHiddenPointerY, 40);
  g->ShowPointer();
  EXPECT_FALSE(g->mPointerHidden);
  // Showing the pointer moves it back from (300, 400) to where it was first hidden.
  EXPECT_EQ(backend.CursorPosition().x, 30);
  EXPECT_FALSE(g->AskForColour());
}

}  // namespace
}  // namespace guitest
