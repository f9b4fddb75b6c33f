// IGraphicsMac's platform services: the message dialog, file panels,
// standard folders, links, the clipboard, the pointer and the images of
// the plug-in bundle.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "gui/editor_view.h"
#include "gui/igraphics_mac.h"
#include "platform/core_graphics.h"
#include "platform/ns_services.h"
#include "raster/pix_png.h"

namespace {

std::string pathOf(CFURLRef url) {
  if (!url) return {};
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  std::string out;
  if (path) {
    const char* p = CFStringGetCStringPtr(path, kCFStringEncodingUTF8);
    out = p ? p : "";
    CFRelease(path);
  }
  CFRelease(url);
  return out;
}

// The bundle comes from a Get call, so the callers do not own it and must not release it. The
// result is null for a null or empty id, or when no bundle with that id is found.
CFBundleRef pluginBundle(const char* id) {
  if (!id || !*id) return nullptr;
  CFStringRef s = CFStringCreateWithCString(nullptr, id, kCFStringEncodingUTF8);
  CFBundleRef bundle = s ? CFBundleGetBundleWithIdentifier(s) : nullptr;
  if (s) CFRelease(s);
  return bundle;
}

}  // namespace

int32_t IGraphicsMac::ShowMessageDialog(const char* text, const char* caption, int32_t type) {
  CFStringRef message = CFStringCreateWithCStringNoCopy(nullptr, text ? text : "", kCFStringEncodingMacRoman, nullptr);
  CFStringRef header = CFStringCreateWithCStringNoCopy(nullptr, caption ? caption : "", kCFStringEncodingMacRoman, nullptr);
  CFStringRef yes = CFSTR("Yes"), no = CFSTR("No"), cancel = CFSTR("Cancel");
  // Type 3 shows Yes, No and Cancel, type 4 Yes and No, type 1 the system's default button and
  // Cancel; other types show the default button alone.
  CFStringRef alternate = (type == 4 || type == 3) ? no : type == 1 ? cancel : nullptr;
  CFStringRef defaultButton = (type == 4 || type == 3) ? yes : nullptr;
  CFStringRef other = type == 3 ? cancel : nullptr;
  // Preset to cancel, so that an alert that fails to open ends in the default case and returns 0.
  CFOptionFlags response = kCFUserNotificationCancelResponse;
  CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr, header, message,
                                 defaultButton, alternate, other, &response);
  if (message) CFRelease(message);
  if (header) CFRelease(header);
  switch (response) {
    case kCFUserNotificationDefaultResponse: return 1;
    case kCFUserNotificationAlternateResponse: return 7;
    case kCFUserNotificationOtherResponse: return 2;
    default: return 0;
  }
}

void IGraphicsMac::AskForFile(KIT_String* fileName, int32_t action, KIT_String* folder, const char* extensions) {
  if (!fileName) return;
  if (!HasOpenWindow()) {
    fileName->Set("");
    return;
  }
  // fileName is both input and output: the suggested name is copied here, before the string is
  // cleared, and a cancelled panel leaves it empty.
  const std::string defaultName = fileName->Get();
  std::string start = folder ? folder->Get() : "";
  if (start.empty()) {
    // The literal stays in the caller's folder; the panel expands it.
    start = "~/Desktop";
    if (folder) folder->Set(start.c_str());
  }
  fileName->Set("");
  std::vector<std::string> types;
  // Splits the blank-separated list, skipping empty words. The extra step past the blank is taken
  // only when there is one, so for "wav aif" p stops on the final NUL and not beyond it.
  for (const char* p = extensions ? extensions : ""; *p;) {
    const char* blank = std::strchr(p, ' ');
    const size_t n = blank ? size_t(blank - p) : std::strlen(p);
    if (n) types.emplace_back(p, n);
    p += n + (blank ? 1 : 0);
  }
  int64_t answer;
  std::string chosen;
  NSAutoreleasePool pool;
  if (action == kFileSave) {
    NSSavePanel* panel = NSSavePanel::savePanel();
    panel->setAllowedFileTypes(types);
    panel->setAllowsOtherFileTypes(false);
    answer = panel->runModalForDirectory(start, defaultName);
    chosen = panel->filename();
  } else {
    NSOpenPanel* panel = NSOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setResolvesAliases(true);
    answer = panel->runModalForDirectory(start, defaultName, types);
    chosen = panel->filename();
  }
  if (answer != NSModalResponseOK || chosen.empty()) return;
  fileName->Set(chosen.c_str());
  if (folder) {
    // The folder keeps its trailing slash: "/tmp/a.wav" gives "/tmp/", and "/a.wav" gives "/".
    const size_t slash = chosen.rfind('/');
    folder->Set(slash == std::string::npos ? "/" : (chosen.substr(0, slash) + "/").c_str());
  }
}

void IGraphicsMac::PluginExecutableFile(KIT_String* out) {
  CFBundleRef bundle = pluginBundle(BundleID());
  const std::string path = bundle ? pathOf(CFBundleCopyExecutableURL(bundle)) : std::string();
  if (out && !path.empty()) out->Set(path.c_str());
}

// Gives the folder that holds the bundle, not the bundle itself: "/Library/A/B.vst" gives
// "/Library/A/". Trailing slashes are stripped first, since otherwise the cut at the last slash
// would leave the bundle's own name in place.
void IGraphicsMac::PluginBundleFolder(KIT_String* out) {
  CFBundleRef bundle = pluginBundle(BundleID());
  std::string path = bundle ? pathOf(CFBundleCopyBundleURL(bundle)) : std::string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!out || path.empty()) return;
  const size_t slash = path.rfind('/');
  out->Set((slash == std::string::npos ? std::string() : path.substr(0, slash)).append("/").c_str());
}

void IGraphicsMac::UserDesktopFolder(KIT_String* out) {
  const auto found = NSSearchPathForDirectoriesInDomains(NSDesktopDirectory, NSUserDomainMask, true);
  if (out && !found.empty()) out->Set(found[0].c_str());
}

void IGraphicsMac::ApplicationSupportFolder(KIT_String* out, bool systemDomain) {
  const auto found = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory,
                                                         systemDomain ? NSLocalDomainMask : NSUserDomainMask, true);
  if (out && !found.empty()) out->Set(found[0].c_str());
}

void IGraphicsMac::UserMusicFolder(KIT_String* out) {
  // Put together from the home folder rather than looked up, so the folder need not exist.
  if (out) out->Set((NSHomeDirectory() + "/Music").c_str());
}

bool IGraphicsMac::OpenLink(const char* link, const char*, int32_t, int32_t) {
  if (!link) return true;
  NSAutoreleasePool pool;
  NSURL* url = std::strstr(link, "http") ? NSURL::URLWithString(link) : NSURL::fileURLWithPath(link);
  if (!url) return true;
  return NSWorkspace::sharedWorkspace()->openURL(url);
}

bool IGraphicsMac::ReadClipboardText(KIT_String* out) {
  std::string text;
  const bool any = NSPasteboard::generalPasteboard()->stringForType(NSPasteboardTypeString, &text) && !text.empty();
  // Without text, out is emptied, so earlier content cannot be taken for the clipboard's.
  if (out) out->Set(any ? text.c_str() : "");
  return any;
}

void IGraphicsMac::HidePointer() {
  // The system counts hide and show calls, so the flag keeps them in pairs: a second hide with no
  // show between does nothing.
  if (mPointerHidden) return;
  if (CGDisplayHideCursor(CGMainDisplayID()) == kCGErrorSuccess) mPointerHidden = true;
  const NSPoint at = NSEvent::mouseLocation();
  // Mouse locations count y upward from the bottom, while the move in ShowPointer counts it
  // downward from the top: on a display 900 high, y 200 becomes 700.
  const double top = double(CGDisplayPixelsHigh(CGMainDisplayID())) - at.y;
  mHiddenPointerX = PixelInt(at.x);
  mHiddenPointerY = PixelInt(top);
}

void IGraphicsMac::ShowPointer() {
  if (!mPointerHidden) return;
  // Moved before it is shown, so that the pointer reappears where it was hidden.
  CGDisplayMoveCursorToPoint(CGMainDisplayID(), NSMakePoint(mHiddenPointerX, mHiddenPointerY));
  if (CGDisplayShowCursor(CGMainDisplayID()) == kCGErrorSuccess) mPointerHidden = false;
}

PIX_IBitmap* IGraphicsMac::LoadPlatformBitmap(int32_t, const char* name) {
  if (!name) return nullptr;
  NSAutoreleasePool pool;
  const char* dot = std::strrchr(name, '.');
  const char* ext = dot ? dot + 1 : name;
  if (strcasecmp(ext, "png") != 0) return nullptr;
  CFBundleRef bundle = pluginBundle(BundleID());
  if (!bundle) return nullptr;
  // "Resources/img/bg.png" is looked up as the resource "bg" of type png.
  const char* slash = std::strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  // The extension is cut only when something stands before the dot, so "img/.png" keeps ".png" as
  // its resource name.
  const std::string resource(base, size_t((dot && dot > base ? dot : base + std::strlen(base)) - base));
  if (resource.empty()) return nullptr;
  CFStringRef rname = CFStringCreateWithCString(nullptr, resource.c_str(), kCFStringEncodingUTF8);
  if (!rname) return nullptr;
  const std::string path = pathOf(CFBundleCopyResourceURL(bundle, rname, CFSTR("png"), nullptr));
  CFRelease(rname);
  if (path.empty()) return nullptr;
  return PIX_ReadPngFile(path.c_str(), nullptr);
}
