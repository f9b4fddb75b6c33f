/*
 * Offers desktop services as small calls that check or convert their arguments and mostly pass the
 * work to the current platform backend, while the folder lookups use the system layer. URLs and
 * panels are handed out autoreleased, so a caller that keeps one must retain it; the workspace and
 * the general pasteboard are shared static objects. A panel collects its settings first, is then
 * run, and keeps the chosen path for the caller to read afterwards.
 */
#include "platform/ns_services.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "platform/ui_backend.h"

namespace {

// A null string, or one without a direct UTF-8 pointer, becomes empty, so an absent button title
// reaches the backend as an empty text.
std::string text(CFStringRef s) {
  const char* p = s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : nullptr;
  return p ? p : "";
}

}  // namespace

extern "C" {

SInt32 CFUserNotificationDisplayAlert(double, CFOptionFlags, CFURLRef, CFURLRef, CFURLRef, CFStringRef header,
                                      CFStringRef message, CFStringRef defaultTitle, CFStringRef alternateTitle,
                                      CFStringRef otherTitle, CFOptionFlags* response) {
  PlatformAlert alert{text(header), text(message), text(defaultTitle), text(alternateTitle), text(otherTitle)};
  const int answer = PlatformCurrentBackend().RunAlert(alert);
  if (response) {
    // A known answer is cast straight to the response, so the backend's three constants must keep
    // the same numbers as the kCFUserNotification ones. Every other answer is reported as cancel.
    const bool known = answer == kPlatformAlertDefault || answer == kPlatformAlertAlternate ||
                       answer == kPlatformAlertOther;
    *response = known ? CFOptionFlags(answer) : kCFUserNotificationCancelResponse;
  }
  return 0;
}

bool NSApplicationLoad(void) { return true; }
}

const double NSAppKitVersionNumber = 1038.0;

// --- URLs ---

NSURL* NSURL::URLWithString(const char* s) {
  if (!s || !*s) return nullptr;
  // One bad byte rejects the whole text; nothing is escaped here. Bytes from 0x80 up pass, so
  // UTF-8 is kept as it stands.
  for (const char* p = s; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c == 0x7F || std::strchr("\"<>\\^`{|}", c)) return nullptr;
  }
  auto* url = new NSURL;
  url->mText = s;
  url->autorelease();
  return url;
}

NSURL* NSURL::fileURLWithPath(const char* path) {
  if (!path || !*path) return nullptr;
  std::string full = path;
  if (full[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) full = std::string(cwd) + "/" + full;
  }
  std::string encoded = "file://";
  for (unsigned char c : full) {
    // The percent sign is not in the list, so it is encoded too: a file named "a%20b" becomes
    // "a%2520b" and decodes back to its real name. Slashes stay, which keeps the folders apart.
    if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
      encoded += char(c);
    } else {
      // Holds the percent sign, two hex digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  auto* url = new NSURL;
  url->mText = encoded;
  url->autorelease();
  return url;
}

NSWorkspace* NSWorkspace::sharedWorkspace() {
  static NSWorkspace workspace;
  return &workspace;
}

bool NSWorkspace::openURL(const NSURL* url) {
  return url && PlatformCurrentBackend().OpenURL(url->absoluteString());
}

// --- pasteboard ---

const char* const NSPasteboardTypeString = "public.utf8-plain-text";

NSPasteboard* NSPasteboard::generalPasteboard() {
  static NSPasteboard board;
  return &board;
}

bool NSPasteboard::stringForType(const char* type, std::string* out) {
  // Plain UTF-8 text is the one type served; the type is compared by content, not by pointer.
  if (!type || std::strcmp(type, NSPasteboardTypeString) != 0 || !out) return false;
  return PlatformCurrentBackend().ReadPasteboard(out);
}

bool NSPasteboard::setString(const std::string& s, const char* type) {
  if (!type || std::strcmp(type, NSPasteboardTypeString) != 0) return false;
  PlatformCurrentBackend().WritePasteboard(s);
  return true;
}

// --- panels ---

NSSavePanel* NSSavePanel::savePanel() {
  auto* p = new NSSavePanel;
  p->autorelease();
  return p;
}

NSOpenPanel* NSOpenPanel::openPanel() {
  auto* p = new NSOpenPanel;
  p->autorelease();
  return p;
}

int64_t NSSavePanel::runModalForDirectory(const std::string& directory, const std::string& file) {
  return run(true, directory, file);
}

int64_t NSOpenPanel::runModalForDirectory(const std::string& directory, const std::string& file,
                                          const std::vector<std::string>& types) {
  // Replaces what setAllowedFileTypes stored, even when the new list is empty.
  mTypes = types;
  return run(false, directory, file);
}

int64_t NSSavePanel::run(bool save, const std::string& directory, const std::string& file) {
  PlatformFilePanel panel;
  panel.save = save;
  // The backend receives a full path, since "~" is expanded here.
  panel.directory = NSExpandTildeInPath(directory);
  panel.defaultName = file;
  panel.fileTypes = mTypes;
  panel.allowsOtherFileTypes = mOtherTypes;
  panel.canChooseFiles = mChooseFiles;
  panel.canChooseDirectories = mChooseDirectories;
  std::string chosen;
  // An accepted panel without a path counts as cancelled. mChosen is left alone then, so
  // filename() belongs to this run only after NSModalResponseOK.
  if (!PlatformCurrentBackend().RunFilePanel(panel, &chosen) || chosen.empty()) return NSModalResponseCancel;
  mChosen = chosen;
  return NSModalResponseOK;
}

// --- folders ---

std::string NSHomeDirectory() {
  std::string home = HomeFolder();
  return home.empty() ? "/" : home;
}

std::string NSExpandTildeInPath(const std::string& path) {
  // Only a lone "~" or a leading "~/" is expanded. With the home folder "/home/u", "~/x" gives
  // "/home/u/x", while "~bob/x" comes back unchanged.
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  return NSHomeDirectory() + path.substr(1);
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                            NSSearchPathDomainMask domains, bool expandTilde) {
  std::vector<std::string> out;
  if (directory == NSDesktopDirectory) {
    // The desktop belongs to the user domain alone; asking for just the local domain gives an
    // empty list.
    if (domains & NSUserDomainMask) out.push_back(expandTilde ? NSHomeDirectory() + "/Desktop" : "~/Desktop");
    return out;
  }
  if (directory != NSApplicationSupportDirectory) return out;
  // The user's folder comes before the local one whatever the mask. A folder that cannot be found
  // or turned into a path is left out, and none is created.
  for (SInt16 domain : {kUserDomain, kLocalDomain}) {
    if (!(domains & (domain == kUserDomain ? NSUserDomainMask : NSLocalDomainMask))) continue;
    FSRef ref{};
    UInt8 path[sizeof ref.path] = {};
    if (FSFindFolder(domain, kApplicationSupportFolderType, kDontCreateFolder, &ref) == 0 &&
        FSRefMakePath(&ref, path, sizeof path) == 0)
      out.push_back(reinterpret_cast<const char*>(path));
  }
  return out;
}
