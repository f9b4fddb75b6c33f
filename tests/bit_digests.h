#pragma once
// Digests of rendered output bits, checked against references kept in a
// text file beside the tests: one line "name level digest" per rendering and
// processor level. Speed work on the render path must leave every output bit
// as it was; a digest catches any change, down to the last bit of one sample.
// With VT_UPDATE_GOLDEN=1 the renderings rewrite their own lines instead (for
// a deliberate change of the output), and the other lines stay.
//
// The processor's reciprocal and reciprocal-square-root estimates (rcpps,
// rsqrtps), which some vector kernels start from, are its maker's own: two
// processors can give different bits for them, and a kernel's last bit can
// follow. The common file names the estimates it was taken with (its first
// line, "# estimates <key>"). A processor whose estimates differ keeps the
// lines that differ in a file of its own beside them, named by the key of its
// estimates (ProcessorFile), whose lines are checked in place of the common
// ones; VT_UPDATE_GOLDEN=processor writes that file: the renderings whose
// bits differ from the common lines. A processor with other estimates and no
// file of its own checks every line no processor has of its own, and reports
// the lines that follow the estimates as not checked (a skip), since their
// last bits are its maker's. A processor's own line written "-" has not been
// retaken since the sound last changed: it is reported as not checked too.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A digest of the processor's estimates: rcpps and rsqrtps of every leading
// 12 bits of the significand, over two binades (the square root's estimate
// depends on the exponent's parity).
inline uint64_t EstimatesDigest() {
  BitDigest d;
  for (uint32_t exponent : {127u, 128u}) {
    for (uint32_t top = 0; top < 4096; top += 4) {
      uint32_t bits[4];
      for (uint32_t j = 0; j < 4; ++j) bits[j] = exponent << 23 | (top + j) << 11;
      __m128 x;
      std::memcpy(&x, bits, sizeof x);
      float r[4], q[4];
      _mm_storeu_ps(r, _mm_rcp_ps(x));
      _mm_storeu_ps(q, _mm_rsqrt_ps(x));
      d.Add(r, 4);
      d.Add(q, 4);
    }
  }
  return d.Value();
}

// The key of this processor's estimates: sixteen hex digits.
inline std::string EstimatesKey() { return DigestHex(EstimatesDigest()); }

// The references of processors with the estimates `key`, beside the common
// file: "digests.txt" -> "digests.estimates-<key>.txt".
inline std::string ProcessorFile(const std::string& path, const std::string& key = EstimatesKey()) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  const bool suffix = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (suffix ? path.substr(0, dot) : path) + ".estimates-" + key + (suffix ? path.substr(dot) : "");
}

class DigestReferences {
 public:
  // `estimates` is the key of the processor the checks run for: this one's
  // unless a test presents the machine as another.
  explicit DigestReferences(std::string path, std::string estimates = EstimatesKey())
      : path_(std::move(path)), estimates_(std::move(estimates)), processorPath_(ProcessorFile(path_, estimates_)) {
    const char* update = std::getenv("VT_UPDATE_GOLDEN");
    processorUpdate_ = update && std::strcmp(update, "processor") == 0;
    update_ = processorUpdate_ || (update && std::strcmp(update, "1") == 0);
    commonEstimates_ = Load(path_, refs_);
    Load(processorPath_, processorRefs_);
    const bool ownFile = std::ifstream(processorPath_).good();
    foreign_ = !commonEstimates_.empty() && commonEstimates_ != estimates_;
    unknown_ = foreign_ && !ownFile;
    // The lines some processor keeps of its own are those that follow the
    // estimates.
    const std::string empty = ProcessorFile(path_, "");
    const std::string stem = empty.substr(0, empty.rfind(".estimates-") + 11);
    const size_t slash = stem.rfind('/');
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(slash == std::string::npos ? "." : stem.substr(0, slash), error)) {
      const std::string file = entry.path().string();
      if (file.rfind(stem, 0) == 0) {
        std::map<std::string, std::string> lines;
        Load(file, lines);
        for (const auto& line : lines) followsEstimates_.insert(line.first);
      }
    }
  }
  ~DigestReferences() {
    if (!update_) return;
    if (changed_) Save(path_, refs_, processorUpdate_ || foreign_ ? commonEstimates_ : estimates_);
    if (processorChanged_) Save(processorPath_, processorRefs_, "");
  }

  bool Updating() const { return update_; }
  bool Has(const std::string& name, int level) const {
    return refs_.count(Key(name, level)) != 0 || processorRefs_.count(Key(name, level)) != 0;
  }

  void Check(const std::string& name, int level, uint64_t digest) {
    const std::string hex = DigestHex(digest);
    const std::string key = Key(name, level);
    const bool ownLine = processorRefs_.count(key) != 0;
    if (processorUpdate_) {
      // Only the renderings whose bits differ from the common line.
      const auto common = refs_.find(key);
      if (common != refs_.end() && common->second == hex) {
        processorChanged_ = processorRefs_.erase(key) != 0 || processorChanged_;
      } else {
        processorChanged_ = processorChanged_ || processorRefs_[key] != hex;
        processorRefs_[key] = hex;
      }
      return;
    }
    if (update_) {
      // The line the check reads: the processor's own where it has one, and
      // on a processor with other estimates a line that follows them, so
      // that its bits never replace the common ones.
      const bool own = ownLine || (foreign_ && followsEstimates_.count(key) != 0);
      auto& lines = own ? processorRefs_ : refs_;
      bool& changed = own ? processorChanged_ : changed_;
      changed = changed || lines[key] != hex;
      lines[key] = hex;
      return;
    }
    if (unknown_ && followsEstimates_.count(key) != 0) {
      notChecked_.push_back(key);
      return;
    }
    // A deliberate change of the sound retakes the common lines on a machine
    // with their estimates; a processor's own line that the change made stale
    // is written "-" until a machine of that processor retakes it.
    if (ownLine && processorRefs_.at(key) == kNotTaken) {
      notChecked_.push_back(key);
      return;
    }
    const auto& lines = ownLine ? processorRefs_ : refs_;
    auto it = lines.find(key);
    if (it == lines.end()) {
      if (foreign_)
        ADD_FAILURE() << "no reference digest for " << key << " in " << path_ << " (" << Processor()
                      << "; the references are retaken on a machine with the estimates " << commonEstimates_ << ")";
      else
        ADD_FAILURE() << "no reference digest for " << key << " in " << path_
                      << " (run the test once with VT_UPDATE_GOLDEN=1)";
      return;
    }
    EXPECT_EQ(it->second, hex) << "output bits of " << key << " changed (references: "
                               << (ownLine ? processorPath_ : path_) << "; " << Processor() << ")";
  }

  // The lines not checked on this processor, whose bits follow estimates
  // that have no references.
  const std::vector<std::string>& NotChecked() const { return notChecked_; }
  std::string NotCheckedMessage() const {
    std::string keys;
    for (const std::string& key : notChecked_) keys += (keys.empty() ? "" : ", ") + key;
    return std::to_string(notChecked_.size()) + " digests not checked here (" + keys +
           "): they follow the processor's reciprocal estimates, and this processor's (key " + estimates_ +
           ") have no references for them" + (unknown_ ? "" : " since the sound last changed") +
           "; VT_UPDATE_GOLDEN=processor writes them to " + processorPath_;
  }
  // Ends a test that checked what it could as skipped when lines were left
  // unchecked (a failure among the checked lines still fails it).
  void SkipIfNotAllChecked() const {
    if (!notChecked_.empty()) GTEST_SKIP() << NotCheckedMessage();
  }

 private:
  static constexpr const char* kNotTaken = "-";
  static std::string Key(const std::string& name, int level) { return name + ' ' + std::to_string(level); }
  // Reads the lines of `path` into `lines`; returns the estimates its first
  // line names, if any.
  static std::string Load(const std::string& path, std::map<std::string, std::string>& lines) {
    std::ifstream in(path);
    std::string estimates, text;
    while (std::getline(in, text)) {
      std::istringstream line(text);
      std::string name, digest;
      int level = 0;
      if (text.rfind("# estimates ", 0) == 0) estimates = text.substr(12);
      else if (line >> name >> level >> digest) lines[Key(name, level)] = digest;
    }
    return estimates;
  }
  static void Save(const std::string& path, const std::map<std::string, std::string>& lines,
                   const std::string& estimates) {
    std::ofstream out(path);
    if (!estimates.empty()) out << "# estimates " << estimates << '\n';
    for (const auto& [key, digest] : lines) out << key << ' ' << digest << '\n';
  }
  std::string Processor() const {
    if (!foreign_) return "this processor's estimates are those the references were taken with";
    if (!unknown_) return "this processor's estimates (key " + estimates_ + ") have references of their own";
    return "this processor's estimates (key " + estimates_ + ") are not on record";
  }

  std::string path_;
  std::string estimates_;
  std::string processorPath_;
  std::string commonEstimates_;
  bool update_ = false;
  bool processorUpdate_ = false;
  bool foreign_ = false;
  bool unknown_ = false;
  bool changed_ = false;
  bool processorChanged_ = false;
  std::map<std::string, std::string> refs_;
  std::map<std::string, std::string> processorRefs_;
  std::set<std::string> followsEstimates_;
  std::vector<std::string> notChecked_;
};
