// Views, windows, menus, the text field and the services without a backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ns_menu.h"
#include "platform/ns_services.h"
#include "platform/ns_text.h"
#include "platform/ns_view.h"
#include "platform/ui_backend.h"

namespace {

// Writes each event it receives into one string, in order of arrival, so a single comparison shows
// a lost, repeated or misrouted event. The overrides don't call NSView's handlers, so this view
// passes nothing on itself.
class RecordingView : public NSView {
 public:
  using NSView::NSView;
  std::string log;
  void mouseDown(NSEvent*) override { log += "down "; }
  void mouseDragged(NSEvent*) override { log += "drag "; }
  void mouseUp(NSEvent*) override { log += "up "; }
  void keyDown(NSEvent* e) override { log += "key:" + e->charactersIgnoringModifiers() + " "; }
  // Only the latest rectangle is kept, so a test must read it before the next drawing. Converting
  // a 1 by 1 size to device space gives the pixels per point; 0 means there was no current
  // context.
  void drawRect(NSRect r) override {
    drawn = r;
    NSGraphicsContext* gc = NSGraphicsContext::currentContext();
    scale = gc ? CGContextConvertSizeToDeviceSpace(gc->graphicsPort(), NSMakeSize(1, 1)).width : 0;
  }
  NSRect drawn{};
  double scale = 0;
};

// The child covers 10 to 30 on both axes, so the press at (15, 15) hits it, while the drag and the
// release at (80, 40) lie outside it but inside the content view. The content's empty log shows
// that they were not sent by position.
TEST(AppKit, DragsAndReleasesGoToThePressedViewAndKeysBubbleUp) {
  auto* window = new NSWindow(NSMakeSize(100, 50), 1.0, NSWindowStyleMaskTitled);
  auto* content = new RecordingView(NSMakeRect(0, 0, 100, 50));
  auto* child = new RecordingView(NSMakeRect(10, 10, 20, 20));
  window->setContentView(content);
  // The window holds its own reference to the content view, and the content view one to the child.
  // The test gives up its own and may use both pointers only until the window is released.
  content->release();
  content->addSubview(child);
  child->release();
  NSEvent down(NSEventTypeLeftMouseDown, NSMakePoint(15, 15), 0, window);
  NSEvent drag(NSEventTypeLeftMouseDragged, NSMakePoint(80, 40), 0, window);
  NSEvent up(NSEventTypeLeftMouseUp, NSMakePoint(80, 40), 0, window);
  window->sendEvent(&down);
  window->sendEvent(&drag);
  window->sendEvent(&up);
  EXPECT_EQ(child->log, "down drag up ");
  EXPECT_EQ(content->log, "");
  // A key without a first responder goes to the content view.
  NSEvent key(NSEventTypeKeyDown, NSMakePoint(0, 0), 0, window);
  key.setKey(0xFF, "q");
  window->sendEvent(&key);
  EXPECT_EQ(content->log, "key:q ");
  // Marked areas are cut to the view and drawn with the window's scale.
  window->displayIfNeeded();  // the whole new content view first
  // The area spans x -5 to 15 and y 40 to 60; cut to the 100 by 50 view it leaves x 0 to 15 and y
  // 40 to 50, so 15 by 10.
  content->setNeedsDisplayInRect(NSMakeRect(-5, 40, 20, 20));
  window->displayIfNeeded();
  EXPECT_EQ(content->drawn.origin.x, 0);
  EXPECT_EQ(content->drawn.size.width, 15);
  EXPECT_EQ(content->drawn.size.height, 10);
  EXPECT_EQ(content->scale, 1.0);
  // Only the window's reference is left: neither the events nor the drawing kept one.
  EXPECT_EQ(content->retainCount(), 1);
  window->close();
  window->release();
}

TEST(AppKit, ImageDrawnAtScaleTwoFillsTwoByTwoBlocksWithinTheClip) {
  auto* window = new NSWindow(NSMakeSize(2, 2), 2.0, NSWindowStyleMaskTitled);
  // The context below is given a 4 by 4 pixel buffer by hand, so a smaller backing must stop the
  // test before anything is drawn into it.
  ASSERT_EQ(window->backingPixelWidth(), 4);
  uint32_t pixels[4] = {0x00000100u, 0x00000200u, 0x00000300u, 0x00000400u};  // R = 1..4
  // Draws straight into the window's backing store, which is why the const is cast away.
  CGContext ctx{const_cast<uint32_t*>(window->backingPixels()), 4, 4, 4, 2.0, NSMakeRect(0, 1, 2, 1)};
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, sizeof pixels, nullptr);
  CGImageRef image = CGImageCreate(2, 2, 8, 32, 8, nullptr, kCGImageAlphaNoneSkipFirst, provider, nullptr, false, 0);
  // The image keeps its provider alive, so the test's reference can go now. The pixels themselves
  // are on the stack, and the null release callback leaves them to the test.
  CGDataProviderRelease(provider);
  ASSERT_NE(image, nullptr);
  CGContextDrawImage(&ctx, NSMakeRect(0, 0, 2, 2), image);
  CGImageRelease(image);
  // Only the top half (y 1..2 in points) is inside the clip; opaque pixels.
  const uint32_t* out = window->backingPixels();
  // The index is row * 4 + column, with row 0 at the top. Indices 0, 1 and 5 belong to the block
  // of the first image pixel and 2 starts the next one; the skipped low byte comes out as FF.
  EXPECT_EQ(out[0], 0x000001FFu);
  EXPECT_EQ(out[1], 0x000001FFu);
  EXPECT_EQ(out[2], 0x000002FFu);
  EXPECT_EQ(out[5], 0x000001FFu);
  EXPECT_EQ(out[8], 0xFFu);  // the untouched bottom half (opaque black)
  window->release();
}

// Index of the item whose action ran last, or -1 for none. It is a global because the action is a
// plain function without a user pointer.
int gChosen = -1;
void chosen(NSObject*, NSMenuItem* sender) { gChosen = int(sender->menu()->indexOfItem(sender)); }

// Plays the user: it returns the item at pick without asking whether it is enabled, so refusing a
// disabled item is left to the menu code that called it.
class MenuBackend : public PlatformBackend {
 public:
  NSMenuItem* PopUpMenu(NSMenu* menu, NSPoint, NSWindow*) override { return menu->itemAtIndex(pick); }
  int64_t pick = 0;
};

TEST(AppKit, ChildWindowsAreRetainedByTheirParentAndClosingCanRelease) {
  auto* parent = new NSWindow(NSMakeRect(5, 6, 100, 50), NSWindowStyleMaskTitled);
  auto* child = new NSWindow(NSMakeRect(0, 0, 40, 20), NSWindowStyleMaskBorderless);
  ASSERT_NE(child->contentView(), nullptr);  // a placed window comes with a content view
  EXPECT_EQ(child->contentView()->frame().size.width, 40);
  EXPECT_EQ(parent->frame().origin.x, 5);
  EXPECT_TRUE(parent->canBecomeKeyWindow());
  EXPECT_FALSE(child->canBecomeKeyWindow());
  parent->addChildWindow(child);
  // A second retain here would show as a count of 3 below, where 2 stands for the test's reference
  // and the parent's.
  parent->addChildWindow(child);  // once only
  EXPECT_EQ(parent->childWindows(), std::vector<NSWindow*>{child});
  EXPECT_EQ(child->parentWindow(), parent);
  EXPECT_EQ(child->retainCount(), 2);
  {
    // Closing hands the test's own reference to this pool, so the count falls from 2 to 1 at the
    // end of the block and the test must not release the child itself.
    NSAutoreleasePool pool;
    child->setReleasedWhenClosed(true);
    child->close();
    EXPECT_EQ(child->retainCount(), 2);  // released when the pool ends
  }
  EXPECT_EQ(child->retainCount(), 1);
  parent->removeChildWindow(child);  // the last reference: child is gone
  EXPECT_TRUE(parent->childWindows().empty());
  // A parent going away lets go of the children it still has.
  auto* kept = new NSWindow(NSMakeRect(0, 0, 10, 10), NSWindowStyleMaskBorderless);
  // The parent's reference makes the count 2. When the parent goes, the count must return to 1 and
  // the link back be cleared, or the child would point at a freed window.
  parent->addChildWindow(kept);
  parent->release();
  EXPECT_EQ(kept->parentWindow(), nullptr);
  EXPECT_EQ(kept->retainCount(), 1);
  kept->release();
}

TEST(AppKit, MenuChoiceSendsTheActionAndCountsSeparators) {
  auto* menu = new NSMenu("");
  menu->addItemWithTitle("A", chosen, "");
  menu->addItem(NSMenuItem::separatorItem());
  menu->addItemWithTitle("B", chosen, "")->setEnabled(false);
  menu->addItemWithTitle("C", chosen, "");
  auto* view = new NSView(NSMakeRect(0, 0, 10, 10));
  NSEvent e(NSEventTypeApplicationDefined, NSMakePoint(0, 0), 0, nullptr);
  // Without a backend a menu is dismissed.
  NSMenu::popUpContextMenu(menu, &e, view);
  EXPECT_EQ(gChosen, -1);
  MenuBackend backend;
  PlatformInstallBackend(&backend);
  backend.pick = 3;
  // The items are A 0, separator 1, B 2 and C 3, so a result of 3 rather than 2 shows that the
  // separator counts.
  NSMenu::popUpContextMenu(menu, &e, view);
  EXPECT_EQ(gChosen, 3);
  // Without this reset the 3 from the last choice would hide whether the disabled item sent its
  // action.
  gChosen = -1;
  backend.pick = 2;  // disabled: cannot be chosen
  NSMenu::popUpContextMenu(menu, &e, view);
  EXPECT_EQ(gChosen, -1);
  // The backend lives on this test's stack, and other tests expect none to be installed.
  PlatformInstallBackend(nullptr);
  view->release();
  menu->release();
  NSDrainImplicitAutoreleasePool();
}

// Accepts up to three digits, and also the empty string, so a field can be cleared. It never
// offers a replacement text through the two pointers.
class DigitsOnly : public NSFormatter {
 public:
  bool isPartialStringValid(const std::string& s, std::string*, std::string*) override {
    return s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos;
  }
};

class Listener : public NSTextFieldDelegate {
 public:
  void controlTextDidEndEditing(NSTextField* f) override { ended = f->stringValue(); }
  void controlTextDidAbortEditing(NSTextField*) override { aborted = true; }
  std::string ended;
  bool aborted = false;
};

TEST(AppKit, TextFieldTypesThroughItsFormatter) {
  auto* field = new NSTextField(NSMakeRect(0, 0, 40, 16));
  auto* formatter = new DigitsOnly;
  field->setFormatter(formatter);
  formatter->release();
  Listener listener;
  field->setDelegate(&listener);
  // Characters are tried one by one: 1, 2 and 3 are taken, the letter and the comma are refused,
  // and 4 would make a fourth digit. The result counts those accepted.
  EXPECT_EQ(field->insertText("1a2,34"), 3);
  EXPECT_EQ(field->stringValue(), "123");
  field->deleteBackward();
  field->endEditing();
  EXPECT_EQ(listener.ended, "12");
  field->abortEditing();
  EXPECT_TRUE(listener.aborted);
  field->release();
}

TEST(AppKit, ServicesWithoutBackendDismissCancelAndRecordLinks) {
  // A value that differs from the expected answer, so the call has to write one.
  CFOptionFlags response = 99;
  CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr, CFSTR("T"),
                                 CFSTR("M"), nullptr, nullptr, nullptr, &response);
  EXPECT_EQ(response, kCFUserNotificationCancelResponse);
  {
    NSAutoreleasePool pool;
    NSSavePanel* panel = NSSavePanel::savePanel();
    EXPECT_EQ(panel->runModalForDirectory("~/Desktop", "a.txt"), NSModalResponseCancel);
    // The record is shared by the process; links from earlier tests would upset the exact count
    // below.
    PlatformClearRecordedLinks();
    EXPECT_TRUE(NSWorkspace::sharedWorkspace()->openURL(NSURL::URLWithString("https://example.org/a")));
    EXPECT_TRUE(NSWorkspace::sharedWorkspace()->openURL(NSURL::fileURLWithPath("/tmp/a b")));
    // A raw space is not allowed in a URL string, whereas the file path above may hold one and has
    // it escaped as %20.
    EXPECT_EQ(NSURL::URLWithString("http://a b"), nullptr);
    EXPECT_EQ(NSURL::fileURLWithPath(""), nullptr);
  }
  const auto links = PlatformRecordedLinks();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], "https://example.org/a");
  EXPECT_EQ(links[1], "file:///tmp/a%20b");
  EXPECT_EQ(NSExpandTildeInPath("~/Desktop"), NSHomeDirectory() + "/Desktop");
  // A tilde followed by a name is not the current user's home, so the path comes back unchanged.
  EXPECT_EQ(NSExpandTildeInPath("~x/Desktop"), "~x/Desktop");
}

}  // namespace
