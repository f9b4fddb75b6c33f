/*
 * Drives the component calls, event listeners, folder and version lookups and the Cocoa class
 * registry, each through its public functions. The component test opens an instance on an entry
 * that copies every parameter block into a file-wide record, so a check reads what the call just
 * before it left there. The folder tests steer their lookups through environment variables, which
 * belong to the whole process, so the order in which these are set and cleared matters.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio_unit.h"
#include "platform/cocoa_view.h"
#include "platform/ns_services.h"
#include "platform/system.h"
#include "scratch_folder.h"

namespace {

// Holds only the latest call: a check has to come before the next component call overwrites the
// block.
struct Seen {
  ComponentParameters last{};
  void* storage = nullptr;
  int calls = 0;
};
Seen gSeen;
// Only its address is used, as a storage pointer that is easy to recognise.
int gStorageToken;

// The open selector carries the new instance in word 1, not word 0. Storage attached during open
// is what the later calls receive as their second argument.
ComponentResult recordingEntry(ComponentParameters* p, void* storage) {
  gSeen.last = *p;
  gSeen.storage = storage;
  ++gSeen.calls;
  if (p->what == kComponentOpenSelect)
    SetComponentInstanceStorage(reinterpret_cast<ComponentInstance>(uintptr_t(p->params[1])), &gStorageToken);
  // Echoes the selector asked about instead of a plain yes, so the test can tell that the entry's
  // own result comes back to the caller.
  return p->what == kComponentCanDoSelect ? ComponentResult(p->params[0]) : 0;
}

TEST(Component, ParameterBlockCarriesInstanceAndArguments) {
  ComponentDescription desc{FourCC("aufx"), FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance ci = nullptr;
  ASSERT_EQ(OpenComponentWithEntry(recordingEntry, &desc, &ci), noErr);
  EXPECT_EQ(gSeen.last.what, kComponentOpenSelect);
  EXPECT_EQ(gSeen.last.params[1], ComponentWord(ci));
  EXPECT_EQ(GetComponentInstanceStorage(ci), &gStorageToken);

  UInt32 size = 0;
  // Word 0 is the instance and the arguments follow in call order: parameter 12 in word 1, the
  // value in word 4, the offset 7 in word 5. The float travels inside an integer word, and 0.25
  // has an exact binary form, so comparing for equality is sound.
  ASSERT_EQ(AudioUnitSetParameter(ci, 12, kAUScopeGlobal, 0, 0.25f, 7), noErr);
  EXPECT_EQ(gSeen.last.what, kAUSelectSetParameter);
  EXPECT_EQ(gSeen.storage, &gStorageToken);
  EXPECT_EQ(gSeen.last.params[0], ComponentWord(ci));
  EXPECT_EQ(gSeen.last.params[1], 12u);
  EXPECT_EQ(ComponentWordToFloat(gSeen.last.params[4]), 0.25f);
  EXPECT_EQ(gSeen.last.params[5], 7u);
  // The result is left unchecked because the entry fills in no size; what counts is that word 4
  // holds the caller's own pointer.
  AudioUnitGetPropertyInfo(ci, 3, kAUScopeGlobal, 0, &size, nullptr);
  EXPECT_EQ(gSeen.last.what, kAUSelectGetPropertyInfo);
  EXPECT_EQ(gSeen.last.params[4], ComponentWord(&size));
  EXPECT_EQ(CallComponentCanDo(ci, kAUSelectRender), kAUSelectRender);
  // A can-do block has no instance in front: the selector asked about is in word 0.
  EXPECT_EQ(SInt64(gSeen.last.params[0]), kAUSelectRender);

  ComponentDescription got{};
  ASSERT_EQ(GetComponentInstanceDescription(ci, &got), noErr);
  EXPECT_EQ(got.componentSubType, FourCC("Vlmt"));
  EXPECT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(gSeen.last.what, kComponentCloseSelect);
  EXPECT_EQ(GetComponentInstanceDescription(nullptr, &got), badComponentInstance);
}

struct EventLog {
  std::vector<AudioUnitEvent> events;
};
// Copies the event, so the log doesn't depend on the sender's object, which the test reuses.
void logEvent(void* user, void*, const AudioUnitEvent* e) { static_cast<EventLog*>(user)->events.push_back(*e); }

// With no run loop and an interval of zero, events are delivered during the notify call itself, so
// the counts can be checked right after it.
TEST(Component, EventListenersReceiveUntilDisposed) {
  EventLog a, b;
  AUEventListenerRef la = nullptr, lb = nullptr;
  ASSERT_EQ(AUEventListenerCreate(logEvent, &a, nullptr, nullptr, 0.0f, 0.0f, &la), noErr);
  ASSERT_EQ(AUEventListenerCreate(logEvent, &b, nullptr, nullptr, 0.0f, 0.0f, &lb), noErr);
  AudioUnitEvent e{};
  e.mEventType = kAUEventBeginParameterChangeGesture;
  e.mParameter.mParameterID = 5;
  AUEventListenerNotify(nullptr, nullptr, &e);
  AUEventListenerNotify(la, nullptr, &e);  // not back to its sender
  // The first event names no sender and reaches both listeners; the second names la and reaches
  // only b, giving 1 and 2.
  ASSERT_EQ(a.events.size(), 1u);
  EXPECT_EQ(b.events.size(), 2u);
  EXPECT_EQ(a.events[0].mParameter.mParameterID, 5u);
  EXPECT_EQ(AUListenerDispose(la), noErr);
  AUEventListenerNotify(nullptr, nullptr, &e);
  EXPECT_EQ(a.events.size(), 1u);
  EXPECT_EQ(b.events.size(), 3u);
  EXPECT_EQ(AUListenerDispose(lb), noErr);
  // A listener that is already disposed is refused with an error.
  EXPECT_NE(AUListenerDispose(lb), noErr);
}

TEST(System, SupportFolderFollowsEnvironment) {
  std::string base = scratch::MakeFolder("vt-support");
  std::string dir = base + "/a/b";
  setenv("VELLUMTIDE_SUPPORT_DIR", dir.c_str(), 1);
  FSRef ref{};
  EXPECT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kDontCreateFolder, &ref), fnfErr);
  // Only the folder itself is created, never its missing parents.
  EXPECT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kCreateFolder, &ref), fnfErr);
  // Neither lookup may have made the parent; once mkdir adds it, the same create call succeeds.
  struct stat st{};
  EXPECT_NE(stat((base + "/a").c_str(), &st), 0);
  ASSERT_EQ(mkdir((base + "/a").c_str(), 0755), 0);
  ASSERT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kCreateFolder, &ref), 0);
  UInt8 path[1024];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), dir);
  // Four bytes can't hold the path, so the call reports an error instead of cutting it short.
  UInt8 tiny[4];
  EXPECT_EQ(FSRefMakePath(&ref, tiny, sizeof tiny), bdNamErr);

  std::string cleanup = "rm -rf '" + base + "'";
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
  unsetenv("VELLUMTIDE_SUPPORT_DIR");
  setenv("XDG_DATA_HOME", "/tmp", 1);
  // With the override gone, XDG_DATA_HOME itself is the folder, with nothing appended.
  ASSERT_EQ(FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kDontCreateFolder, &ref), 0);
  EXPECT_STREQ(ref.path, "/tmp");
  EXPECT_EQ(FSFindFolder(kLocalDomain, FourCC("pref"), kDontCreateFolder, &ref), paramErr);
}

// A host started without HOME (a service, `env -i`) finds its presets below
// the home folder the password database names, the same home every other
// folder lookup uses.
TEST(System, HomeIsHOMEElseThePasswordEntryForEveryFolder) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
  std::string entry = pw->pw_dir;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  // The last two would take the place of a folder derived from HOME, so they are cleared along
  // with it.
  const char* names[] = {"HOME", "XDG_DATA_HOME", "VELLUMTIDE_SUPPORT_DIR"};
  // The flag keeps a variable that was unset apart from one set to an empty string, so each can be
  // put back as it was.
  std::vector<std::pair<bool, std::string>> saved;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    saved.emplace_back(v != nullptr, v ? v : "");
    unsetenv(name);
  }
  struct Case {
    const char* home;  // nullptr: unset
    std::string expected;
  };
  // An empty HOME counts as unset, and trailing slashes are dropped.
  const Case cases[] = {
      {nullptr, entry}, {"", entry}, {"/srv/someone//", "/srv/someone"}, {"/srv/other", "/srv/other"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(unset)");
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    FSRef ref{};
    // Found or not, the lookup leaves the folder it looked for.
    OSErr status = FSFindFolder(kUserDomain, kApplicationSupportFolderType, kDontCreateFolder, &ref);
    EXPECT_TRUE(status == 0 || status == fnfErr) << status;
    // A home of "/" adds nothing in front, or the expected path would begin with two slashes.
    EXPECT_EQ(std::string(ref.path), (c.expected == "/" ? "" : c.expected) + "/.local/share");
    EXPECT_EQ(NSHomeDirectory(), c.expected);
    EXPECT_EQ(NSExpandTildeInPath("~/Music"), c.expected + "/Music");
  }
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].first) setenv(names[i], saved[i].second.c_str(), 1); else unsetenv(names[i]);
  }
}

TEST(System, VersionQuery) {
  SInt32 v = 0;
  ASSERT_EQ(Gestalt(gestaltSystemVersion, &v), 0);
  EXPECT_GE(v, 0x1050);
  // This lies below the minimum checked above, so reading it back shows that the set value
  // replaced the default.
  GestaltSetSystemVersion(0x1049);
  Gestalt(gestaltSystemVersion, &v);
  EXPECT_EQ(v, 0x1049);
  GestaltSetSystemVersion(0);
  EXPECT_EQ(Gestalt(FourCC("none"), &v), gestaltUndefSelectorErr);
}

AUCocoaUIBase* makeNothing() { return nullptr; }
TEST(Cocoa, ClassRegistryFindsByName) {
  // The registry hands back this very record, so it is static to outlive the test, which leaves it
  // registered.
  static const CocoaClass cls = {"TestFactoryClass", makeNothing};
  NSRegisterClass(&cls);
  EXPECT_EQ(NSClassFromString("TestFactoryClass"), &cls);
  EXPECT_EQ(NSClassFromString("Unknown"), nullptr);
}

// A module loaded again registers its class anew under the known name, and
// removes its record when it is unloaded; the registry never reads the name
// of a record again (it keeps its own copy), so a record whose name lived in
// an unloaded module cannot crash a later registration.
TEST(Cocoa, ClassRegisteredAgainReplacesAndUnregisteringRemovesOnlyItsOwnRecord) {
  std::string oldName = "ReloadedFactoryClass";
  const CocoaClass first = {oldName.c_str(), makeNothing};
  NSRegisterClass(&first);
  // The same length is written over the old text, so the first record's name now reads as x's. A
  // registry comparing through that pointer would not recognise the second registration as the
  // same name.
  oldName.assign(oldName.size(), 'x');  // the old module's text is gone
  static const CocoaClass second = {"ReloadedFactoryClass", makeNothing};
  NSRegisterClass(&second);
  EXPECT_EQ(NSClassFromString("ReloadedFactoryClass"), &second);
  // Removal goes by the record's address, not its name, so the replacement stays.
  NSUnregisterClass(&first);  // no longer registered: nothing happens
  EXPECT_EQ(NSClassFromString("ReloadedFactoryClass"), &second);
  NSUnregisterClass(&second);
  EXPECT_EQ(NSClassFromString("ReloadedFactoryClass"), nullptr);
}

}  // namespace
