/*
 * Exercises the platform layer's Core Foundation calls: reference counts, conversions, formatting,
 * containers, allocation failure and bundles. The tests follow CF's ownership rule: the caller
 * releases what a Create or Copy call returns and only borrows what a Get call returns. Retain
 * counts therefore show who holds an object, as when a container takes a value, replaces it or
 * goes away. Some state outlives a test, such as the registered bundle and the main bundle's
 * identifier.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/cf.h"

namespace {

// Gives null a visible text, since building a std::string from a null pointer is undefined. The
// string is only borrowed.
std::string text(CFStringRef s) { return s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : "<null>"; }

TEST(CF, RetainReleaseAndTypes) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
  EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
  EXPECT_EQ(CFGetRetainCount(s), 1);
  CFRetain(s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  CFRelease(s);
  SInt32 v = -7;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
  EXPECT_EQ(CFGetTypeID(n), CFNumberGetTypeID());
  EXPECT_NE(CFGetTypeID(n), CFStringGetTypeID());
  double d = 0;
  EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat64Type, &d));
  EXPECT_EQ(d, -7.0);
  CFRelease(n);
  // Compares pointers, not contents: equal literals share one constant string, which callers don't
  // release.
  EXPECT_EQ(CFSTR("key"), CFSTR("key"));
}

TEST(CF, NumberConversionReportsLoss) {
  double big = 3e10;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat64Type, &big);
  SInt32 out = 0;
  // 3e10 is beyond the SInt32 maximum of 2147483647, so the conversion must report failure.
  EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &out));
  CFRelease(n);
}

TEST(CF, StringBoundedCopy) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "hello", kCFStringEncodingUTF8);
  // The text needs five characters and a terminator. With five bytes the copy fails and leaves an
  // empty string, not a cut "hell"; the buffer starts uninitialised, so the call itself must write
  // that terminator.
  char small[5], fits[6];
  EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingUTF8));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(CFStringGetCString(s, fits, sizeof fits, kCFStringEncodingUTF8));
  EXPECT_STREQ(fits, "hello");
  CFRelease(s);
}

TEST(CF, FormatWithObjects) {
  CFStringRef name = CFStringCreateWithCString(nullptr, "warm", kCFStringEncodingUTF8);
  // The object goes through %@ and the rest are plain C arguments. The double nearest to 1.005
  // lies slightly below it, hence 1.00 and not 1.01.
  CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("n = %d, name = %@, x = %.2f, %s%%"), 12, name,
                                           1.005, "ok");
  EXPECT_EQ(text(s), "n = 12, name = warm, x = 1.00, ok%");
  CFRelease(s);
  CFRelease(name);
}

TEST(CF, DictionaryRetainsAndReplaces) {
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef v1 = CFStringCreateWithCString(nullptr, "one", kCFStringEncodingUTF8);
  CFStringRef v2 = CFStringCreateWithCString(nullptr, "two", kCFStringEncodingUTF8);
  CFDictionarySetValue(d, CFSTR("k"), v1);
  EXPECT_EQ(CFGetRetainCount(v1), 2);
  // An equal key made elsewhere finds the same entry.
  CFStringRef key = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingUTF8);
  // Replacing the value must release v1, back to the test's single reference, and retain v2.
  CFDictionarySetValue(d, key, v2);
  EXPECT_EQ(CFDictionaryGetCount(d), 1);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("k")), v2);
  EXPECT_EQ(CFGetRetainCount(v1), 1);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("missing")), nullptr);
  CFRelease(d);
  EXPECT_EQ(CFGetRetainCount(v2), 1);
  CFRelease(v1);
  CFRelease(v2);
  CFRelease(key);
}

// Not a CF object, so the array can handle it only through the callbacks it was given.
struct Counted {
  int retains = 0, releases = 0;
};
// The returned pointer is what the array stores, so it must be the item itself.
const void* retainCounted(CFAllocatorRef, const void* v) {
  ++static_cast<Counted*>(const_cast<void*>(v))->retains;
  return v;
}
void releaseCounted(CFAllocatorRef, const void* v) { ++static_cast<Counted*>(const_cast<void*>(v))->releases; }
// Returns a new reference, which the code asking for the description has to release.
CFStringRef describeCounted(const void*) { return CFStringCreateWithCString(nullptr, "item", kCFStringEncodingUTF8); }

TEST(CF, ArrayUsesCustomCallbacks) {
  CFArrayCallBacks cb = {0, retainCounted, releaseCounted, describeCounted, nullptr};
  // Both must outlive the array, whose release callback writes to them.
  Counted a, b;
  CFMutableArrayRef arr = CFArrayCreateMutable(nullptr, 0, &cb);
  CFArrayAppendValue(arr, &a);
  CFArrayAppendValue(arr, &b);
  EXPECT_EQ(CFArrayGetCount(arr), 2);
  EXPECT_EQ(CFArrayGetValueAtIndex(arr, 1), &b);
  EXPECT_EQ(CFArrayGetValueAtIndex(arr, 2), nullptr);
  CFStringRef d = CFCopyDescription(arr);
  EXPECT_EQ(text(d), "(item, item)");
  CFRelease(d);
  CFRelease(arr);
  EXPECT_EQ(a.retains, 1);
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(b.releases, 1);
}

TEST(CF, AllocationFailureHook) {
  CFTestFailAllocationAfter(1);
  CFDataRef first = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("ab"), 2);
  CFDataRef second = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("ab"), 2);
  // Switched off before the first ASSERT, which returns on failure and would otherwise leave later
  // tests with failing allocations.
  CFTestFailAllocationAfter(-1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(CFDataGetLength(first), 2);
  EXPECT_EQ(CFDataGetBytePtr(first)[1], 'b');
  CFRelease(first);
}

TEST(CF, BundleFoundByIdentifierWithItsFolder) {
  // Static, so that its address lies inside this module; a local's address would be on the stack
  // and identify no module.
  static int marker;
  CFBundleRef b = CFBundleRegisterModule("org.example.test-bundle", &marker);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.example.test-bundle")), b);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.example.none")), nullptr);
  EXPECT_EQ(text(CFBundleGetIdentifier(b)), "org.example.test-bundle");
  CFURLRef url = CFBundleCopyBundleURL(b);
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  // The folder of the module holding the marker: this test program's.
  char exe[4096] = {};
  // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string folder(exe);
  EXPECT_EQ(text(path), folder.substr(0, folder.rfind('/')));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text(CFURLGetString(url)).rfind("file://", 0), 0u);
  CFRelease(path);
  CFRelease(url);

  CFBundleSetMainBundleIdentifier("com.example.Host");
  EXPECT_EQ(text(CFBundleGetIdentifier(CFBundleGetMainBundle())), "com.example.Host");
}

}  // namespace
