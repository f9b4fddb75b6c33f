#pragma once
// Scalar types and status type shared by every platform header.
#include <cstddef>
#include <cstdint>

// The platform library is shared by a host and the components it loads, so
// its calls stay visible even from modules built with hidden visibility.
#define VT_PLATFORM_API __attribute__((visibility("default")))

using UInt8 = uint8_t;
using SInt8 = int8_t;
using UInt16 = uint16_t;
using SInt16 = int16_t;
using UInt32 = uint32_t;
using SInt32 = int32_t;
using UInt64 = uint64_t;
using SInt64 = int64_t;
using Float32 = float;
using Float64 = double;
using Boolean = unsigned char;
using OSStatus = int32_t;
using OSErr = int16_t;
using OSType = uint32_t;

static_assert(sizeof(Float32) == 4 && sizeof(Float64) == 8, "IEEE float sizes");
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit pointers");

// Four-character code: FourCC("Vlmt") == 'Vlmt'.
constexpr OSType FourCC(const char (&s)[5]) {
  return (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) | (OSType(UInt8(s[2])) << 8) |
         OSType(UInt8(s[3]));
}

// noErr: success; kParamErr: a required pointer argument was null.
enum : OSStatus { noErr = 0, kParamErr = -50 };
