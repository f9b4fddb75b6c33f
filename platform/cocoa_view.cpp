#include "platform/cocoa_view.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {
struct ClassRegistry {
  std::mutex lock;
  std::vector<const CocoaClass*> classes;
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
  for (auto* c : r.classes)
    if (std::strcmp(c->name, cls->name) == 0) return;
  r.classes.push_back(cls);
}

const CocoaClass* NSClassFromString(const char* name) {
  if (!name) return nullptr;
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto* c : r.classes)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}
}
