#pragma once
// Files the host writes (sound files, state files, editor frames) replace
// an earlier file only once they are complete: the data goes to a temporary
// file in the target's folder, and only a write that succeeded to its close
// is renamed over the target. A failure (a full disk) leaves the old file
// as it was and no temporary file behind.
#include <string>

namespace vhost {

class OutputFile {
 public:
  // Checks the target at once, so that a bad path fails before any long
  // work: a link is followed to the file it names; an existing target that
  // is not a regular file (a device, a pipe, a folder) is refused. Creates
  // the temporary file, with the old file's mode when there is one. Throws
  // HostError with one line.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the data goes until Commit.
  const std::string& TempPath() const { return mTemp; }
  // The path as it was named, for messages.
  const std::string& Path() const { return mPath; }
  // Renames the complete temporary file over the target; throws HostError
  // (the temporary file is then removed).
  void Commit();

 private:
  std::string mPath;    // as the user named it, for messages
  std::string mTarget;  // the file replaced
  std::string mTemp;
  bool mCommitted = false;
};

// Writes bytes through an OutputFile, checking every write and the close.
void WriteOutputBytes(const std::string& path, const std::string& bytes);

}  // namespace vhost
