#pragma once
// Files the host writes (sound files, state files, editor frames) replace
// an earlier file only once they are complete (vtfile::ReplacingFile): the
// data goes to a temporary file in the target's folder, made as late as the
// work allows and removed again when the host is interrupted, and only a
// write that succeeded to its end is renamed over the target. A failure (a
// full disk) leaves the old file as it was and no temporary file behind,
// and says why in one line: "cannot write 'X': No space left on device".
#include <cstdint>
#include <string>

#include "shared/file_replace.h"

namespace vhost {

class OutputFile {
 public:
  // Checks the target and its folder at once, so that a bad path fails
  // before any long work: a link is followed to the file it names; an
  // existing target that is not a regular file (a device, a pipe, a folder)
  // and a folder that cannot be written are refused. Throws HostError with
  // one line. Nothing is created yet.
  explicit OutputFile(const std::string& path);

  // The path as it was named, for messages.
  const std::string& Path() const { return mPath; }
  // Makes the temporary file; call it once the data is ready to be written.
  void Create();
  // Appends bytes; false once a write failed (Commit then says why).
  bool Write(const void* data, size_t bytes) { return mFile.Write(data, bytes); }
  // Position and length, for writers that go back over their header.
  int64_t Seek(int64_t offset, int whence) { return mFile.Seek(offset, whence); }
  int64_t Length() const { return mFile.Length(); }
  int64_t Read(void* data, size_t bytes) { return mFile.Read(data, bytes); }
  // Marks the writing failed (a writer's own failure) with this error.
  void Fail(int err) { mFile.FailWrites(err); }
  // Renames the complete temporary file over the target; throws HostError
  // naming the first failure (the temporary file is then removed).
  void Commit();

 private:
  std::string mPath;
  vtfile::ReplacingFile mFile;
};

// Writes bytes through an OutputFile.
void WriteOutputBytes(const std::string& path, const std::string& bytes);

}  // namespace vhost
