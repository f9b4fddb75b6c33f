#pragma once
// Digests of rendered output bits, checked against references kept in a
// text file beside the tests: one line "name level digest" per rendering and
// processor level. Speed work on the render path must leave every output bit
// as it was; a digest catches any change, down to the last bit of one sample.
// With VT_UPDATE_GOLDEN=1 the renderings rewrite their own lines instead (for
// a deliberate change of the output), and the other lines stay. The kernels
// never depend on a processor's own estimates (vector/frame/start_*.h), so one
// file holds on every x86-64 processor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

// FNV-1a over the bytes of the values' bit patterns.
class BitDigest {
 public:
  template <class T>
  void Add(const T* v, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v);
    for (size_t i = 0; i < n * sizeof(T); ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// A digest as the reference files write it: sixteen hex digits.
inline std::string DigestHex(uint64_t digest) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  return hex;
}

class DigestReferences {
 public:
  explicit DigestReferences(std::string path) : path_(std::move(path)) {
    const char* update = std::getenv("VT_UPDATE_GOLDEN");
    update_ = update && std::strcmp(update, "1") == 0;
    Load(path_, refs_);
  }
  ~DigestReferences() {
    if (update_ && changed_) Save(path_, refs_);
  }

  bool Updating() const { return update_; }
  bool Has(const std::string& name, int level) const { return refs_.count(Key(name, level)) != 0; }

  void Check(const std::string& name, int level, uint64_t digest) {
    const std::string hex = DigestHex(digest);
    const std::string key = Key(name, level);
    if (update_) {
      changed_ = changed_ || refs_[key] != hex;
      refs_[key] = hex;
      return;
    }
    auto it = refs_.find(key);
    if (it == refs_.end()) {
      ADD_FAILURE() << "no reference digest for " << key << " in " << path_
                    << " (run the test once with VT_UPDATE_GOLDEN=1)";
      return;
    }
    EXPECT_EQ(it->second, hex) << "output bits of " << key << " changed (references: " << path_ << ")";
  }

 private:
  static std::string Key(const std::string& name, int level) { return name + ' ' + std::to_string(level); }
  static void Load(const std::string& path, std::map<std::string, std::string>& lines) {
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
      std::istringstream line(text);
      std::string name, digest;
      int level = 0;
      if (line >> name >> level >> digest) lines[Key(name, level)] = digest;
    }
  }
  static void Save(const std::string& path, const std::map<std::string, std::string>& lines) {
    std::ofstream out(path);
    for (const auto& [key, digest] : lines) out << key << ' ' << digest << '\n';
  }

  std::string path_;
  bool update_ = false;
  bool changed_ = false;
  std::map<std::string, std::string> refs_;
};
