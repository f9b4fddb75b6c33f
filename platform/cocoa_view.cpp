#include "platform/cocoa_view.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The name is the registry's own copy: comparing names never reads a
// module's memory, so a record left by a module that is gone cannot crash
// a lookup or a later registration.
struct ClassRecord {
  std::string name;
  const CocoaClass* cls;
};

struct ClassRegistry {
  std::mutex lock;
  std::vector<ClassRecord> classes;
};

ClassRegistry& registry() {
  static auto* r = new ClassRegistry;
  return *r;
}

}  // namespace

extern "C" {

void NSRegisterClass(const CocoaClass* cls) {
  if (!cls || !cls->name) return;
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (ClassRecord& c : r.classes) {
    if (c.name == cls->name) {
      c.cls = cls;
      return;
    }
  }
  r.classes.push_back({cls->name, cls});
}

void NSUnregisterClass(const CocoaClass* cls) {
  if (!cls) return;
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.classes.erase(std::remove_if(r.classes.begin(), r.classes.end(), [cls](const ClassRecord& c) { return c.cls == cls; }),
                  r.classes.end());
}

const CocoaClass* NSClassFromString(const char* name) {
  if (!name) return nullptr;
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const ClassRecord& c : r.classes)
    if (c.name == name) return c.cls;
  return nullptr;
}
}
