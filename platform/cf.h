#pragma once
// A small reference-counted object library: strings, numbers, data,
// dictionaries, arrays, URLs and bundles. Every "Create" or "Copy" call
// returns an object the caller owns (release it with CFRelease); "Get" calls
// return objects the caller does not own.
#include <cstdarg>

#include "platform/types.h"

using CFIndex = long;
using CFTypeID = unsigned long;
using CFHashCode = unsigned long;
using CFOptionFlags = unsigned long;

struct CFObjectOpaque;
struct CFAllocatorOpaque;
struct CFStringOpaque;
struct CFNumberOpaque;
struct CFDataOpaque;
struct CFDictionaryOpaque;
struct CFArrayOpaque;
struct CFURLOpaque;
struct CFBundleOpaque;
struct CFRunLoopOpaque;

using CFTypeRef = const void*;
using CFAllocatorRef = const CFAllocatorOpaque*;
using CFStringRef = const CFStringOpaque*;
using CFMutableStringRef = CFStringOpaque*;
using CFNumberRef = const CFNumberOpaque*;
using CFDataRef = const CFDataOpaque*;
using CFDictionaryRef = const CFDictionaryOpaque*;
using CFMutableDictionaryRef = CFDictionaryOpaque*;
using CFArrayRef = const CFArrayOpaque*;
using CFMutableArrayRef = CFArrayOpaque*;
using CFURLRef = const CFURLOpaque*;
using CFBundleRef = CFBundleOpaque*;
// A thread's run loop (run_loop.h has the loop and its timers).
using CFRunLoopRef = CFRunLoopOpaque*;

using CFStringEncoding = UInt32;
// Mac Roman text is taken as ASCII: its upper half becomes '?'.
enum : CFStringEncoding { kCFStringEncodingMacRoman = 0, kCFStringEncodingUTF8 = 0x0100 };

enum CFNumberType : CFIndex {
  kCFNumberSInt32Type = 1,
  kCFNumberSInt64Type = 2,
  kCFNumberFloat32Type = 3,
  kCFNumberFloat64Type = 4,
};

enum CFComparisonResult : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

enum CFURLPathStyle : CFIndex { kCFURLPOSIXPathStyle = 0 };

// Array element callbacks. Null members mean: no retain, no release,
// pointer equality, no description.
struct CFArrayCallBacks {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* a, const void* b);
};

struct CFDictionaryKeyCallBacks {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* a, const void* b);
  CFHashCode (*hash)(const void* value);
};

struct CFDictionaryValueCallBacks {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* a, const void* b);
};

extern "C" {

// The default allocator is the null allocator reference.
#define kCFAllocatorDefault (static_cast<CFAllocatorRef>(nullptr))

// Callbacks that retain and release objects of this library and compare
// them with CFEqual.
VT_PLATFORM_API extern const CFArrayCallBacks kCFTypeArrayCallBacks;
VT_PLATFORM_API extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
VT_PLATFORM_API extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// --- objects ---
VT_PLATFORM_API CFTypeRef CFRetain(CFTypeRef object);
VT_PLATFORM_API void CFRelease(CFTypeRef object);
VT_PLATFORM_API CFIndex CFGetRetainCount(CFTypeRef object);
VT_PLATFORM_API CFTypeID CFGetTypeID(CFTypeRef object);
VT_PLATFORM_API Boolean CFEqual(CFTypeRef a, CFTypeRef b);
// A text describing the object (strings: themselves; numbers: decimal;
// arrays: their elements' descriptions through the array callbacks).
VT_PLATFORM_API CFStringRef CFCopyDescription(CFTypeRef object);

VT_PLATFORM_API CFTypeID CFStringGetTypeID(void);
VT_PLATFORM_API CFTypeID CFNumberGetTypeID(void);
VT_PLATFORM_API CFTypeID CFDataGetTypeID(void);
VT_PLATFORM_API CFTypeID CFDictionaryGetTypeID(void);
VT_PLATFORM_API CFTypeID CFArrayGetTypeID(void);
VT_PLATFORM_API CFTypeID CFURLGetTypeID(void);
VT_PLATFORM_API CFTypeID CFBundleGetTypeID(void);

// --- allocator ---
VT_PLATFORM_API CFAllocatorRef CFAllocatorGetDefault(void);
VT_PLATFORM_API void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
VT_PLATFORM_API void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr);

// Test hook: the next `succeeding` allocations of this library succeed and
// the one after them fails (object creation returns null); -1 turns
// failures off. Counts every object creation and CFAllocatorAllocate.
VT_PLATFORM_API void CFTestFailAllocationAfter(CFIndex succeeding);

// --- strings (UTF-8 throughout) ---
VT_PLATFORM_API CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                                      CFStringEncoding encoding);
// The text is copied all the same; the deallocator is not called.
VT_PLATFORM_API CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef allocator, const char* text,
                                                            CFStringEncoding encoding, CFAllocatorRef deallocator);
VT_PLATFORM_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length,
                                                    CFStringEncoding encoding, Boolean external);
// printf-style format plus %@ for an object's description.
VT_PLATFORM_API CFStringRef CFStringCreateWithFormat(CFAllocatorRef allocator, CFDictionaryRef options,
                                                     CFStringRef format, ...);
VT_PLATFORM_API CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef allocator, CFDictionaryRef options,
                                                                 CFStringRef format, va_list args);
VT_PLATFORM_API CFStringRef CFStringCreateCopy(CFAllocatorRef allocator, CFStringRef text);
// Length in bytes of the UTF-8 text.
VT_PLATFORM_API CFIndex CFStringGetLength(CFStringRef text);
// Copies the text with its terminator; false (and an empty buffer when
// size > 0) when it does not fit.
VT_PLATFORM_API Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding);
// The text itself, valid while the string lives.
VT_PLATFORM_API const char* CFStringGetCStringPtr(CFStringRef text, CFStringEncoding encoding);
VT_PLATFORM_API CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options);
// An immortal string for a literal, the same object for equal texts.
VT_PLATFORM_API CFStringRef CFStringMakeConstantString(const char* text);
#define CFSTR(literal) CFStringMakeConstantString("" literal "")

// --- numbers ---
VT_PLATFORM_API CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* value);
// Converts to the requested type; false when the value does not fit
// exactly (it is still written, converted).
VT_PLATFORM_API Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);
VT_PLATFORM_API CFNumberType CFNumberGetType(CFNumberRef number);

// --- data ---
VT_PLATFORM_API CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
VT_PLATFORM_API CFIndex CFDataGetLength(CFDataRef data);
VT_PLATFORM_API const UInt8* CFDataGetBytePtr(CFDataRef data);

// --- dictionaries ---
VT_PLATFORM_API CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                                const CFDictionaryKeyCallBacks* keyCallBacks,
                                                                const CFDictionaryValueCallBacks* valueCallBacks);
VT_PLATFORM_API void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
VT_PLATFORM_API void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);
VT_PLATFORM_API const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);
VT_PLATFORM_API Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value);
VT_PLATFORM_API CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
// Fills up to count entries each (either array may be null), in insertion order.
VT_PLATFORM_API void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);

// --- arrays ---
VT_PLATFORM_API CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                                         const CFArrayCallBacks* callBacks);
VT_PLATFORM_API CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                       const CFArrayCallBacks* callBacks);
VT_PLATFORM_API void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
VT_PLATFORM_API CFIndex CFArrayGetCount(CFArrayRef array);
// Null for an index out of range.
VT_PLATFORM_API const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

// --- URLs (file paths) ---
VT_PLATFORM_API CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef path,
                                                       CFURLPathStyle style, Boolean isDirectory);
VT_PLATFORM_API CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
// "file://" followed by the path; not owned by the caller.
VT_PLATFORM_API CFStringRef CFURLGetString(CFURLRef url);

// --- bundles ---
// A loaded module announces itself as a bundle with an identifier; its
// location is the folder of the module file that contains `addressInModule`.
// The record keeps the identifier and the location as texts, nothing that
// points into the module, so a module may be unloaded and loaded again:
// registering an identifier that is known moves its bundle to the new
// module's location (the same bundle object). Returns the bundle.
VT_PLATFORM_API CFBundleRef CFBundleRegisterModule(const char* identifier, const void* addressInModule);
// Not owned; null when no bundle has this identifier.
VT_PLATFORM_API CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
// The running program; its identifier is the program file's name unless a
// host set one with CFBundleSetMainBundleIdentifier (null = no identifier).
VT_PLATFORM_API CFBundleRef CFBundleGetMainBundle(void);
VT_PLATFORM_API void CFBundleSetMainBundleIdentifier(const char* identifier);
// Not owned; null when the bundle has no identifier.
VT_PLATFORM_API CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
VT_PLATFORM_API CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// The module file of the bundle.
VT_PLATFORM_API CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
// <bundle folder>/Contents/Resources/[subDir/]name.type when that file
// exists, else null.
VT_PLATFORM_API CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type,
                                                 CFStringRef subDir);

// --- run loops ---
// The loop of the calling thread, and the main thread's (the thread that
// loaded this library); the same objects as NSRunLoop's.
VT_PLATFORM_API CFRunLoopRef CFRunLoopGetCurrent(void);
VT_PLATFORM_API CFRunLoopRef CFRunLoopGetMain(void);
// The modes, as texts equal to NSDefaultRunLoopMode and NSRunLoopCommonModes.
VT_PLATFORM_API extern const CFStringRef kCFRunLoopDefaultMode;
VT_PLATFORM_API extern const CFStringRef kCFRunLoopCommonModes;
}
