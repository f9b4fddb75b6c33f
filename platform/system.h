#pragma once
// System queries: version and the Application Support folder.
#include <string>

#include "platform/types.h"

// Gestalt selector of the system version, answered as 0xMMmb (for
// example 0x10A0 for version 10.10).
constexpr OSType gestaltSystemVersion = FourCC("sysv");
constexpr OSType kApplicationSupportFolderType = FourCC("asup");

enum : SInt16 { kLocalDomain = -32765, kUserDomain = -32764 };
enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };
enum : OSErr { gestaltUndefSelectorErr = -5551, fnfErr = -43, paramErr = -50, bdNamErr = -37 };

// A found folder.
struct FSRef {
  char path[1024];
};

extern "C" {
VT_PLATFORM_API OSErr Gestalt(OSType selector, SInt32* response);
// Test hook: the system version Gestalt answers (0 restores the default).
VT_PLATFORM_API void GestaltSetSystemVersion(SInt32 version);

// The Application Support folder of any domain is $VELLUMTIDE_SUPPORT_DIR
// when set, else $XDG_DATA_HOME, else <home>/.local/share (HomeFolder). With kCreateFolder
// a missing folder is created (not its missing parents). fnfErr when it
// cannot be found or created, paramErr for other folder types or a null
// result. With fnfErr the folder looked for is left in outFolder when its
// path fits (an empty path otherwise), so that a failure can name it.
VT_PLATFORM_API OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, FSRef* outFolder);
// Test hook: every FSFindFolder call fails with this status (0 restores the
// lookup).
VT_PLATFORM_API void FSFindFolderSetFailure(OSErr status);
// Writes the folder's path with its terminator; bdNamErr when it does not fit.
VT_PLATFORM_API OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
}

// The user's home folder, the one definition behind every folder found below
// it (the Application Support folder, NSHomeDirectory): $HOME when set and
// not empty, else this user's entry in the password database, as a process
// started without HOME (a service, `env -i`) still has one; without a
// trailing slash ("/" stays). Empty when neither names one. Within this
// library only.
std::string HomeFolder();
