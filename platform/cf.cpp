/*
 * Implements the Core Foundation C calls for strings, numbers, data, arrays, dictionaries, URLs
 * and bundles with the C++ library on Linux. Objects derive from CFObjectOpaque, whose type tag
 * tells them apart behind an untyped pointer and whose count CFRetain and CFRelease move; the last
 * release runs the destructor, which lets go of what a container holds. Ordinary objects are
 * created through make(), where a test countdown can force a null result; interned strings and
 * bundles bypass it and live until the process ends. Bundles sit in a registry under one lock, and
 * their URLs are built from copies of the paths kept there.
 */
#include "platform/cf.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// CFGetTypeID answers 0 for null, so the tags must stay clear of 0.
enum : CFTypeID {
  kTypeString = 7,
  kTypeNumber,
  kTypeData,
  kTypeDictionary,
  kTypeArray,
  kTypeURL,
  kTypeBundle,
};

// Number of allocations that still succeed before one fails; -1 means the hook is off.
std::atomic<CFIndex> gFailCountdown{-1};

// True when the allocation now being made must fail (test hook).
bool failNow() {
  // With 2 stored, two calls take it to 1 and 0 and succeed; the third finds 0, leaves -1 and
  // reports failure. After that the hook is off, so one arming gives one failure.
  CFIndex c = gFailCountdown.load();
  while (c >= 0) {
    // A failed exchange reloads c, so the loop tests the fresh value again and two threads can't
    // both claim the same count.
    if (gFailCountdown.compare_exchange_weak(c, c - 1)) return c == 0;
  }
  return false;
}

}  // namespace

// The virtual destructor lets CFRelease delete an object of a derived type through this base.
struct CFObjectOpaque {
  explicit CFObjectOpaque(CFTypeID t) : type(t) {}
  virtual ~CFObjectOpaque() = default;
  CFTypeID type;
  // Starts at 1: the creator owns that reference and gives it up with CFRelease.
  std::atomic<CFIndex> refs{1};
  // When set, CFRetain and CFRelease leave the count alone and the object is not deleted. It is
  // set before the object is handed out.
  bool immortal = false;
};

struct CFStringOpaque : CFObjectOpaque {
  explicit CFStringOpaque(std::string t) : CFObjectOpaque(kTypeString), text(std::move(t)) {}
  std::string text;
};

// The value lives in i for integer kinds and in f for float kinds; isFloat() decides which one to
// read, and the other stays 0.
struct CFNumberOpaque : CFObjectOpaque {
  CFNumberOpaque() : CFObjectOpaque(kTypeNumber) {}
  CFNumberType kind = kCFNumberSInt64Type;
  SInt64 i = 0;
  Float64 f = 0.0;
  bool isFloat() const { return kind == kCFNumberFloat32Type || kind == kCFNumberFloat64Type; }
};

struct CFDataOpaque : CFObjectOpaque {
  CFDataOpaque() : CFObjectOpaque(kTypeData) {}
  std::vector<UInt8> bytes;
};

// Elements are bare pointers; whether the array owns them depends on the callbacks. They are
// copied in, so the caller's struct need not outlive the call, and a null struct leaves them
// empty: no retain, no release, comparison by address.
struct CFArrayOpaque : CFObjectOpaque {
  CFArrayOpaque(CFAllocatorRef a, const CFArrayCallBacks* cb) : CFObjectOpaque(kTypeArray), alloc(a) {
    if (cb) callbacks = *cb;
  }
  ~CFArrayOpaque() override {
    // Releases from the last element to the first, with the allocator given at creation.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      if (callbacks.release) callbacks.release(alloc, *it);
  }
  CFAllocatorRef alloc;
  CFArrayCallBacks callbacks{};
  std::vector<const void*> values;
};

// A list of key and value pairs in the order they were added, searched from the start, so a lookup
// costs time in proportion to the count. As with arrays, absent callbacks mean unowned pointers
// compared by address.
struct CFDictionaryOpaque : CFObjectOpaque {
  CFDictionaryOpaque(CFAllocatorRef a, const CFDictionaryKeyCallBacks* k, const CFDictionaryValueCallBacks* v)
      : CFObjectOpaque(kTypeDictionary), alloc(a) {
    if (k) keyCallbacks = *k;
    if (v) valueCallbacks = *v;
  }
  ~CFDictionaryOpaque() override {
    for (auto& e : entries) drop(e);
  }
  // Releases the pair but leaves it in entries; the caller must erase it or be destroying the
  // dictionary, or the pointers would be released twice.
  void drop(std::pair<const void*, const void*>& e) {
    if (keyCallbacks.release) keyCallbacks.release(alloc, e.first);
    if (valueCallbacks.release) valueCallbacks.release(alloc, e.second);
  }
  // Index of the key's entry, or -1. The same address matches without asking the callback; without
  // an equal callback nothing else matches.
  long find(const void* key) const {
    for (size_t i = 0; i < entries.size(); ++i) {
      const void* k = entries[i].first;
      if (k == key || (keyCallbacks.equal && keyCallbacks.equal(k, key))) return long(i);
    }
    return -1;
  }
  CFAllocatorRef alloc;
  CFDictionaryKeyCallBacks keyCallbacks{};
  CFDictionaryValueCallBacks valueCallbacks{};
  std::vector<std::pair<const void*, const void*>> entries;
};

struct CFURLOpaque : CFObjectOpaque {
  CFURLOpaque() : CFObjectOpaque(kTypeURL) {}
  ~CFURLOpaque() override {
    if (string) CFRelease(string);
  }
  std::string path;
  CFStringRef string = nullptr;
};

// Immortal, so callers may retain and release it freely. identifier is an interned string and
// needs no release. folder and file may be reassigned when a module registers again, so they are
// read under the registry's lock.
struct CFBundleOpaque : CFObjectOpaque {
  CFBundleOpaque() : CFObjectOpaque(kTypeBundle) { immortal = true; }
  CFStringRef identifier = nullptr;
  std::string folder;
  std::string file;
};

namespace {

// The cast from an untyped pointer works because the base sits at the start of the derived
// objects; a type with a second base placed before it would break this.
const CFObjectOpaque* obj(CFTypeRef p) { return static_cast<const CFObjectOpaque*>(p); }
// Checked cast: null for null and for an object of another type, which callers use as their
// argument test. It reads the type tag, so p must still be a live object.
const CFStringOpaque* str(CFTypeRef p) {
  return p && obj(p)->type == kTypeString ? static_cast<const CFStringOpaque*>(p) : nullptr;
}

// Returns null both when the test countdown fires and when memory for the object runs out, so
// callers must check the result.
template <class T, class... A>
T* make(A&&... args) {
  if (failNow()) return nullptr;
  return new (std::nothrow) T(std::forward<A>(args)...);
}

CFStringRef makeString(std::string text) { return make<CFStringOpaque>(std::move(text)); }

const void* retainCF(CFAllocatorRef, const void* v) { return CFRetain(v); }
void releaseCF(CFAllocatorRef, const void* v) { CFRelease(v); }
Boolean equalCF(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode hashCF(const void* v) {
  if (auto* s = str(v)) return CFHashCode(std::hash<std::string>{}(s->text));
  return CFHashCode(reinterpret_cast<uintptr_t>(v));
}

// Text for %@. A null object or a failed description gives an empty string; the temporary
// description is released here.
std::string describe(CFTypeRef v) {
  CFStringRef d = CFCopyDescription(v);
  std::string out = d ? str(d)->text : std::string();
  if (d) CFRelease(d);
  return out;
}

// Formats one printf conversion `spec` (without %@) taking its argument.
bool formatOne(std::string& out, const std::string& spec, char conv, const std::string& length, va_list* ap) {
  // Holds the result of one numeric or pointer conversion; strings take their own path below.
  char buf[512];
  int n = 0;
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c':
      // Reads 64 bits for these lengths. Plain and h conversions read an int, because smaller
      // integers are promoted when passed through "...".
      if (length == "ll" || length == "l" || length == "z" || length == "j")
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(*ap, long long));
      else
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(*ap, int));
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(*ap, double));
      break;
    case 's': {
      const char* s = va_arg(*ap, const char*);
      // Sized from the argument, so a string longer than buf is not cut; the spare 64 bytes also
      // hold "(null)" and the ending zero.
      std::vector<char> big(std::strlen(s ? s : "") + 64);
      std::snprintf(big.data(), big.size(), spec.c_str(), s ? s : "(null)");
      out += big.data();
      return true;
    }
    case 'p':
      n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(*ap, void*));
      break;
    default:
      return false;
  }
  // snprintf returns the length it wanted, not what it wrote. For "%600d" that is 600 while buf
  // holds 511 characters, so the count is capped to avoid reading past the end.
  if (n > 0) out.append(buf, size_t(std::min<int>(n, int(sizeof buf) - 1)));
  return true;
}

// Expands a printf format that also knows %@ for objects. Arguments are taken strictly in order,
// so a conversion that reads the wrong size would shift those after it.
std::string vformat(const std::string& f, va_list args) {
  va_list ap;
  // A local copy is needed to pass its address to formatOne: a va_list parameter may have decayed
  // to a pointer, and then &args would have the wrong type.
  va_copy(ap, args);
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    std::string spec = "%";
    while (j < f.size() && std::strchr("-+ #0", f[j])) spec += f[j++];
    while (j < f.size() && (std::isdigit(static_cast<unsigned char>(f[j])) || f[j] == '.')) spec += f[j++];
    std::string length;
    while (j < f.size() && std::strchr("hlzjL", f[j])) length += f[j++];
    // A format that ends inside a conversion stops here and the unfinished part is dropped: "100%"
    // gives "100".
    if (j >= f.size()) break;
    char conv = f[j];
    // Flags and width in front of @ are read past but have no effect.
    if (conv == '@') {
      out += describe(va_arg(ap, CFTypeRef));
    } else {
      // z and j become ll to match the long long that formatOne reads: "%5zu" has spec "%5",
      // length "z" and conv 'u', and is passed on as "%5llu".
      std::string full = spec + (length == "z" || length == "j" ? std::string("ll") : length) + conv;
      // An unknown conversion is copied to the output as text and takes no argument.
      if (!formatOne(out, full, conv, length, &ap)) out += full;
    }
    i = j;
  }
  va_end(ap);
  return out;
}

}  // namespace

extern "C" {

// With these callbacks a container holds a reference to each element, so elements must be objects
// of this library, not arbitrary pointers.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainCF, releaseCF, CFCopyDescription, equalCF};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,         retainCF, releaseCF, CFCopyDescription,
                                                                 equalCF, hashCF};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainCF, releaseCF, CFCopyDescription,
                                                                     equalCF};

// 0 makes the next counted allocation fail; a negative number switches the hook off. The count is
// shared by all threads.
void CFTestFailAllocationAfter(CFIndex succeeding) { gFailCountdown.store(succeeding < 0 ? -1 : succeeding); }

// Returns its argument, so it can serve directly as a container's retain callback; null passes
// through.
CFTypeRef CFRetain(CFTypeRef p) {
  if (p && !obj(p)->immortal) const_cast<CFObjectOpaque*>(obj(p))->refs.fetch_add(1);
  return p;
}

void CFRelease(CFTypeRef p) {
  if (!p || obj(p)->immortal) return;
  auto* o = const_cast<CFObjectOpaque*>(obj(p));
  // fetch_sub returns the count before the subtraction, so exactly one thread sees 1 and deletes.
  if (o->refs.fetch_sub(1) == 1) delete o;
}

CFIndex CFGetRetainCount(CFTypeRef p) {
  if (!p) return 0;
  return obj(p)->immortal ? LONG_MAX : obj(p)->refs.load();
}

CFTypeID CFGetTypeID(CFTypeRef p) { return p ? obj(p)->type : 0; }

CFTypeID CFStringGetTypeID(void) { return kTypeString; }
CFTypeID CFNumberGetTypeID(void) { return kTypeNumber; }
CFTypeID CFDataGetTypeID(void) { return kTypeData; }
CFTypeID CFDictionaryGetTypeID(void) { return kTypeDictionary; }
CFTypeID CFArrayGetTypeID(void) { return kTypeArray; }
CFTypeID CFURLGetTypeID(void) { return kTypeURL; }
CFTypeID CFBundleGetTypeID(void) { return kTypeBundle; }

// Equality by content for objects of the same type. Two different types are never equal, and types
// without a case below, such as bundles, are equal only to themselves.
Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (!a || !b || obj(a)->type != obj(b)->type) return false;
  switch (obj(a)->type) {
    case kTypeString:
      return str(a)->text == str(b)->text;
    case kTypeNumber: {
      auto* x = static_cast<const CFNumberOpaque*>(a);
      auto* y = static_cast<const CFNumberOpaque*>(b);
      // If either side is a float, both are compared as doubles, so integer 2 equals 2.0. Two
      // integers are compared exactly, without the rounding of doubles.
      if (x->isFloat() || y->isFloat())
        return (x->isFloat() ? x->f : double(x->i)) == (y->isFloat() ? y->f : double(y->i));
      return x->i == y->i;
    }
    case kTypeData:
      return static_cast<const CFDataOpaque*>(a)->bytes == static_cast<const CFDataOpaque*>(b)->bytes;
    // The ending slash counts: a directory URL for "/tmp" holds "/tmp/" and differs from a file
    // URL for "/tmp".
    case kTypeURL:
      return static_cast<const CFURLOpaque*>(a)->path == static_cast<const CFURLOpaque*>(b)->path;
    case kTypeArray: {
      auto* x = static_cast<const CFArrayOpaque*>(a);
      auto* y = static_cast<const CFArrayOpaque*>(b);
      if (x->values.size() != y->values.size()) return false;
      for (size_t i = 0; i < x->values.size(); ++i) {
        const void* u = x->values[i];
        const void* v = y->values[i];
        // Elements are compared with the callbacks of the first array; the second array's are not
        // consulted.
        bool same = x->callbacks.equal ? x->callbacks.equal(u, v) : u == v;
        if (!same) return false;
      }
      return true;
    }
    case kTypeDictionary: {
      auto* x = static_cast<const CFDictionaryOpaque*>(a);
      auto* y = static_cast<const CFDictionaryOpaque*>(b);
      // Equal counts let one direction do: the keys of x are looked up in y, so the order of
      // insertion doesn't matter. Keys are matched by y's callbacks, values by x's.
      if (x->entries.size() != y->entries.size()) return false;
      for (auto& e : x->entries) {
        long k = y->find(e.first);
        if (k < 0) return false;
        const void* v = y->entries[size_t(k)].second;
        bool same = x->valueCallbacks.equal ? x->valueCallbacks.equal(e.second, v) : e.second == v;
        if (!same) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// The caller owns the result and must release it. Null comes back for a null object or when the
// string can't be created.
CFStringRef CFCopyDescription(CFTypeRef p) {
  if (!p) return nullptr;
  switch (obj(p)->type) {
    case kTypeString:
      return makeString(str(p)->text);
    case kTypeNumber: {
      auto* n = static_cast<const CFNumberOpaque*>(p);
      char buf[64];
      // 17 significant digits are enough to read the same double back; 0.1 is written as
      // 0.10000000000000001.
      if (n->isFloat())
        std::snprintf(buf, sizeof buf, "%.17g", n->f);
      else
        std::snprintf(buf, sizeof buf, "%" PRId64, n->i);
      return makeString(buf);
    }
    case kTypeURL:
      // CFURLGetString lends the URL's own string, so a copy is made to give the caller a
      // reference of its own.
      return CFStringCreateCopy(nullptr, CFURLGetString(static_cast<CFURLRef>(p)));
    case kTypeArray: {
      auto* a = static_cast<const CFArrayOpaque*>(p);
      std::string out = "(";
      for (size_t i = 0; i < a->values.size(); ++i) {
        if (i) out += ", ";
        // The callback returns an owned string, released after use. If it returns null the
        // element's place stays empty, as in "(a, , c)".
        if (a->callbacks.copyDescription) {
          CFStringRef d = a->callbacks.copyDescription(a->values[i]);
          if (d) {
            out += str(d) ? str(d)->text : std::string();
            CFRelease(d);
          }
        } else {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%p", a->values[i]);
          out += buf;
        }
      }
      return makeString(out + ")");
    }
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "<object %p>", p);
      return makeString(buf);
    }
  }
}

CFAllocatorRef CFAllocatorGetDefault(void) { return nullptr; }

// Counts against the test countdown like object creation does. A size of zero or less gives null
// without using up a count.
void* CFAllocatorAllocate(CFAllocatorRef, CFIndex size, CFOptionFlags) {
  if (size <= 0 || failNow()) return nullptr;
  return ::operator new(size_t(size), std::nothrow);
}

// Pairs with the operator new above, so it must get memory from CFAllocatorAllocate; null is
// allowed.
void CFAllocatorDeallocate(CFAllocatorRef, void* ptr) { ::operator delete(ptr); }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (!text) return nullptr;
  // Bytes are stored unchanged except for MacRoman, where those from 0x80 up become '?': their
  // meaning differs from UTF-8, while the ASCII half is the same in both.
  if (encoding != kCFStringEncodingMacRoman) return makeString(text);
  std::string ascii(text);
  for (char& c : ascii)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return makeString(ascii);
}

// Makes a copy all the same, so the string does not depend on the caller's buffer after the call.
CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding,
                                            CFAllocatorRef) {
  return CFStringCreateWithCString(allocator, text, encoding);
}

// Takes exactly length bytes, so the input needs no ending zero and zero bytes inside it are kept.
// Null bytes are accepted with length 0.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex length, CFStringEncoding, Boolean) {
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  return makeString(std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list args) {
  if (!str(format)) return nullptr;
  va_list copy;
  va_copy(copy, args);
  std::string text = vformat(str(format)->text, copy);
  va_end(copy);
  return makeString(std::move(text));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef a, CFDictionaryRef o, CFStringRef format, ...) {
  va_list ap;
  va_start(ap, format);
  CFStringRef s = CFStringCreateWithFormatAndArguments(a, o, format, ap);
  va_end(ap);
  return s;
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef text) { return str(text) ? makeString(str(text)->text) : nullptr; }

// Counts bytes of the stored text, without the ending zero: "abc" gives 3, and CFStringGetCString
// needs a buffer of 4 for it.
CFIndex CFStringGetLength(CFStringRef text) { return str(text) ? CFIndex(str(text)->text.size()) : 0; }

Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding) {
  if (!buffer || size <= 0) return false;
  // Ends the buffer first, so after a failure it reads as an empty string and not as leftover
  // data. Text that doesn't fit is refused whole, not cut.
  buffer[0] = 0;
  if (!str(text)) return false;
  const std::string& t = str(text)->text;
  if (CFIndex(t.size()) + 1 > size) return false;
  std::memcpy(buffer, t.c_str(), t.size() + 1);
  return true;
}

// Points into the string object, so it is valid only while the caller keeps the string alive.
const char* CFStringGetCStringPtr(CFStringRef text, CFStringEncoding) { return str(text) ? str(text)->text.c_str() : nullptr; }

// Compares byte by byte and ignores the options, so "B" sorts before "a". Null or an object of
// another type counts as empty text.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags) {
  int c = (str(a) ? str(a)->text : std::string()).compare(str(b) ? str(b)->text : std::string());
  return c < 0 ? kCFCompareLessThan : c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

// Interns text: the same text gives the same pointer for the life of the process, so callers may
// keep it without a reference. text must not be null.
CFStringRef CFStringMakeConstantString(const char* text) {
  static std::mutex lock;
  // Allocated and not destroyed, so the strings remain usable while static objects are torn down
  // at exit.
  static auto* table = new std::unordered_map<std::string, CFStringOpaque*>;
  std::lock_guard<std::mutex> g(lock);
  auto it = table->find(text);
  if (it != table->end()) return it->second;
  auto* s = new CFStringOpaque(text);
  s->immortal = true;
  table->emplace(text, s);
  return s;
}

// Copies the value out with memcpy, so the pointer needs no alignment, but it must point to as
// many bytes as type says.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
  if (!value) return nullptr;
  auto* n = make<CFNumberOpaque>();
  if (!n) return nullptr;
  n->kind = type;
  switch (type) {
    case kCFNumberSInt32Type: {
      SInt32 v;
      std::memcpy(&v, value, 4);
      n->i = v;
      break;
    }
    case kCFNumberSInt64Type:
      std::memcpy(&n->i, value, 8);
      break;
    case kCFNumberFloat32Type: {
      Float32 v;
      std::memcpy(&v, value, 4);
      // Widened to a double without loss; kind still records that it came in as 32 bits.
      n->f = v;
      break;
    }
    case kCFNumberFloat64Type:
      std::memcpy(&n->f, value, 8);
      break;
    default:
      // No reference has left this function yet, so the object is deleted directly.
      delete n;
      return nullptr;
  }
  return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) { return number ? number->kind : kCFNumberSInt64Type; }

// Converts to the requested type and returns true when nothing was lost. For the supported types a
// converted value is written even when the result is false, so the caller must look at the result
// before using it.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  if (!number || !value || number->type != kTypeNumber) return false;
  const CFNumberOpaque* n = number;
  double asFloat = n->isFloat() ? n->f : double(n->i);
  switch (type) {
    case kCFNumberSInt32Type: {
      SInt32 v;
      bool exact;
      if (n->isFloat()) {
        // The range is tested before the cast, since casting an out-of-range double to an integer
        // is undefined. 2.5 writes 2 and returns false; 3e9 writes 0 and returns false.
        exact = std::isfinite(n->f) && n->f >= INT32_MIN && n->f <= INT32_MAX;
        v = exact ? SInt32(n->f) : 0;
        exact = exact && double(v) == n->f;
      } else {
        // Keeps the low 32 bits: 4294967297 writes 1, and the range test then returns false.
        v = SInt32(UInt32(UInt64(n->i)));
        exact = n->i >= INT32_MIN && n->i <= INT32_MAX;
      }
      std::memcpy(value, &v, 4);
      return exact;
    }
    case kCFNumberSInt64Type: {
      // The bound stays a little under 2^63, about 9.22e18, so the cast can't overflow. Larger
      // values and NaN write 0 and return false.
      SInt64 v = n->isFloat() ? (std::isfinite(n->f) && std::fabs(n->f) < 9.2e18 ? SInt64(n->f) : 0) : n->i;
      std::memcpy(value, &v, 8);
      return !n->isFloat() || double(v) == n->f;
    }
    case kCFNumberFloat32Type: {
      Float32 v = Float32(asFloat);
      std::memcpy(value, &v, 4);
      // NaN never equals itself, so it needs its own test to count as converted.
      return double(v) == asFloat || std::isnan(asFloat);
    }
    case kCFNumberFloat64Type:
      std::memcpy(value, &asFloat, 8);
      return true;
    default:
      return false;
  }
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  auto* d = make<CFDataOpaque>();
  if (!d) return nullptr;
  // make() covers the object but not the buffer inside it; the catch turns a failed copy into
  // null, so no exception crosses the C interface.
  try {
    d->bytes.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    delete d;
    return nullptr;
  }
  return d;
}

CFIndex CFDataGetLength(CFDataRef data) { return data && data->type == kTypeData ? CFIndex(data->bytes.size()) : 0; }

// Null for empty data as well, so null alone does not mean a bad argument.
const UInt8* CFDataGetBytePtr(CFDataRef data) {
  return data && data->type == kTypeData && !data->bytes.empty() ? data->bytes.data() : nullptr;
}

// The capacity argument is ignored; the list grows as needed.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef a, CFIndex, const CFDictionaryKeyCallBacks* k,
                                                 const CFDictionaryValueCallBacks* v) {
  return make<CFDictionaryOpaque>(a, k, v);
}

void CFDictionarySetValue(CFMutableDictionaryRef d, const void* key, const void* value) {
  if (!d || d->type != kTypeDictionary) return;
  // The new value is retained before the old one is released: if both are the same object, it
  // can't drop to zero in between.
  if (d->valueCallbacks.retain) value = d->valueCallbacks.retain(d->alloc, value);
  long i = d->find(key);
  if (i >= 0) {
    auto& e = d->entries[size_t(i)];
    if (d->valueCallbacks.release) d->valueCallbacks.release(d->alloc, e.second);
    // The stored key stays and the caller's equal key is not retained.
    e.second = value;
    return;
  }
  if (d->keyCallbacks.retain) key = d->keyCallbacks.retain(d->alloc, key);
  d->entries.emplace_back(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef d, const void* key) {
  if (!d || d->type != kTypeDictionary) return;
  long i = d->find(key);
  if (i < 0) return;
  // The passed key may be the stored one and may be freed here, so the erase below goes by index
  // and does not touch it.
  d->drop(d->entries[size_t(i)]);
  d->entries.erase(d->entries.begin() + i);
}

// Null means either an absent key or a stored null; CFDictionaryGetValueIfPresent tells them
// apart. The value is lent, not retained.
const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key) {
  const void* v = nullptr;
  CFDictionaryGetValueIfPresent(d, key, &v);
  return v;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef d, const void* key, const void** value) {
  if (!d || d->type != kTypeDictionary) return false;
  long i = d->find(key);
  if (i < 0) return false;
  if (value) *value = d->entries[size_t(i)].second;
  return true;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef d) {
  return d && d->type == kTypeDictionary ? CFIndex(d->entries.size()) : 0;
}

// Both outputs must have room for CFDictionaryGetCount items; either may be null. Keys and values
// at the same index belong together.
void CFDictionaryGetKeysAndValues(CFDictionaryRef d, const void** keys, const void** values) {
  if (!d || d->type != kTypeDictionary) return;
  for (size_t i = 0; i < d->entries.size(); ++i) {
    if (keys) keys[i] = d->entries[i].first;
    if (values) values[i] = d->entries[i].second;
  }
}

CFArrayRef CFArrayCreate(CFAllocatorRef a, const void** values, CFIndex count, const CFArrayCallBacks* cb) {
  if (count < 0 || (!values && count > 0)) return nullptr;
  CFMutableArrayRef arr = CFArrayCreateMutable(a, count, cb);
  if (!arr) return nullptr;
  for (CFIndex i = 0; i < count; ++i) CFArrayAppendValue(arr, values[i]);
  return arr;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef a, CFIndex, const CFArrayCallBacks* cb) {
  return make<CFArrayOpaque>(a, cb);
}

void CFArrayAppendValue(CFMutableArrayRef arr, const void* value) {
  if (!arr || arr->type != kTypeArray) return;
  // Stores what the retain callback returns, which may differ from the pointer passed in.
  if (arr->callbacks.retain) value = arr->callbacks.retain(arr->alloc, value);
  arr->values.push_back(value);
}

CFIndex CFArrayGetCount(CFArrayRef arr) { return arr && arr->type == kTypeArray ? CFIndex(arr->values.size()) : 0; }

const void* CFArrayGetValueAtIndex(CFArrayRef arr, CFIndex index) {
  if (!arr || arr->type != kTypeArray || index < 0 || index >= CFIndex(arr->values.size())) return nullptr;
  return arr->values[size_t(index)];
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle, Boolean isDirectory) {
  if (!str(path)) return nullptr;
  auto* u = make<CFURLOpaque>();
  if (!u) return nullptr;
  u->path = str(path)->text;
  if (isDirectory && (u->path.empty() || u->path.back() != '/')) u->path += '/';
  u->string = makeString("file://" + u->path);
  if (!u->string) {
    delete u;
    return nullptr;
  }
  return u;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle) {
  if (!url || url->type != kTypeURL) return nullptr;
  std::string p = url->path;
  // Takes off the slash added for directories, so "/tmp/" comes back as "/tmp"; the root "/" is
  // left whole.
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return makeString(p);
}

CFStringRef CFURLGetString(CFURLRef url) { return url && url->type == kTypeURL ? url->string : nullptr; }

}  // extern "C"

namespace {

// lock guards the list, main and the paths inside the bundles. main is kept out of the list, so a
// search by identifier doesn't reach it.
struct BundleRegistry {
  std::mutex lock;
  std::vector<CFBundleOpaque*> bundles;
  CFBundleOpaque* main = nullptr;
};

BundleRegistry& bundles() {
  // Created on first use and not destroyed, so bundles can still be asked for during exit.
  static auto* r = new BundleRegistry;
  return *r;
}

// "/opt/a/b.so" gives "/opt/a", "/b.so" gives "/" and a name without a slash gives ".".
std::string folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
}

std::string programPath() {
  char buf[4096];
  // readlink writes no ending zero, so the string is built from the returned length. Failure gives
  // an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

}  // namespace

extern "C" {

// Finds the file holding the given address and records it under the identifier. Registering the
// same identifier again returns the same bundle, so pointers callers hold stay valid. If the
// address can't be resolved, the program's own path is used.
CFBundleRef CFBundleRegisterModule(const char* identifier, const void* addressInModule) {
  if (!identifier) return nullptr;
  Dl_info info{};
  char resolved[PATH_MAX];
  std::string file;
  if (addressInModule && dladdr(addressInModule, &info) && info.dli_fname && info.dli_fname[0] &&
      realpath(info.dli_fname, resolved))
    file = resolved;
  else
    file = programPath();
  // The file is looked up before the lock is taken, so other callers don't wait for the file
  // system.
  BundleRegistry& r = bundles();
  std::lock_guard<std::mutex> g(r.lock);
  CFBundleOpaque* b = nullptr;
  for (auto* known : r.bundles)
    if (str(known->identifier)->text == identifier) b = known;
  if (!b) {
    b = new CFBundleOpaque;
    b->identifier = CFStringMakeConstantString(identifier);
    r.bundles.push_back(b);
  }
  // A module loaded again, perhaps from elsewhere: the bundle moves with it.
  if (b->file != file) {
    b->file = file;
    b->folder = folderOf(b->file);
  }
  return b;
}

// The bundle's location as it is now (a module registered again moves it).
static std::string bundleFolder(CFBundleRef bundle) {
  BundleRegistry& r = bundles();
  std::lock_guard<std::mutex> g(r.lock);
  return bundle->folder;
}

// Returns a copy made under the lock, as another thread may be reassigning the path. It takes the
// lock itself, so it must not be called with the lock held.
static std::string bundleFile(CFBundleRef bundle) {
  BundleRegistry& r = bundles();
  std::lock_guard<std::mutex> g(r.lock);
  return bundle->file;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier) {
  if (!str(identifier)) return nullptr;
  BundleRegistry& r = bundles();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto* b : r.bundles)
    if (str(b->identifier)->text == str(identifier)->text) return b;
  return nullptr;
}

// Creates the main bundle on first use; r.lock must be held so that two threads don't both create
// it. Its identifier starts as the program's file name and stays null if the path is unknown.
static CFBundleOpaque* mainBundleLocked(BundleRegistry& r) {
  if (!r.main) {
    r.main = new CFBundleOpaque;
    std::string exe = programPath();
    r.main->folder = folderOf(exe);
    size_t slash = exe.rfind('/');
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    if (!name.empty()) r.main->identifier = CFStringMakeConstantString(name.c_str());
  }
  return r.main;
}

CFBundleRef CFBundleGetMainBundle(void) {
  BundleRegistry& r = bundles();
  std::lock_guard<std::mutex> g(r.lock);
  return mainBundleLocked(r);
}

void CFBundleSetMainBundleIdentifier(const char* identifier) {
  BundleRegistry& r = bundles();
  std::lock_guard<std::mutex> g(r.lock);
  // Works before the main bundle was ever asked for, as it is created here if needed. Null clears
  // the identifier; the old one is interned and needs no release.
  mainBundleLocked(r)->identifier = identifier ? CFStringMakeConstantString(identifier) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  return bundle && bundle->type == kTypeBundle ? bundle->identifier : nullptr;
}

// The caller owns the URL. The URL copies the path text, so the temporary string is released
// whether or not the URL was made.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  if (!bundle || bundle->type != kTypeBundle) return nullptr;
  CFStringRef path = CFStringCreateWithCString(nullptr, bundleFolder(bundle).c_str(), kCFStringEncodingUTF8);
  if (!path) return nullptr;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
  CFRelease(path);
  return url;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  if (!bundle || bundle->type != kTypeBundle) return nullptr;
  const std::string file = bundleFile(bundle);
  if (file.empty()) return nullptr;
  CFStringRef path = CFStringCreateWithCString(nullptr, file.c_str(), kCFStringEncodingUTF8);
  if (!path) return nullptr;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  CFRelease(path);
  return url;
}

// With folder "/opt/x", name "logo", type "png" and subDir "img" the path is
// "/opt/x/Contents/Resources/img/logo.png". type and subDir may be null or empty; name may not.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subDir) {
  if (!bundle || bundle->type != kTypeBundle || !str(name) || str(name)->text.empty()) return nullptr;
  std::string path = bundleFolder(bundle) + "/Contents/Resources/";
  if (str(subDir) && !str(subDir)->text.empty()) path += str(subDir)->text + "/";
  path += str(name)->text;
  if (str(type) && !str(type)->text.empty()) path += "." + str(type)->text;
  struct stat st{};
  // Null unless the path leads to a regular file now, so callers can use the result as a test for
  // the resource; a directory of that name doesn't count.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  if (!text) return nullptr;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
  CFRelease(text);
  return url;
}
}
