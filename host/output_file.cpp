/*
 * Wraps a replacing file so that a failed check, creation or commit becomes a one-line HostError.
 * The order is construct, Create, Write, Commit, as WriteOutputBytes shows.
 */
#include "host/output_file.h"

#include "host/error.h"
#include "host/interrupts.h"

namespace vhost {

OutputFile::OutputFile(const std::string& path)
    : mPath(path), mFile(vtfile::TempNames::kAfterTarget, PendingFileNotes()) {
  if (path.empty()) throw UsageError("an output file needs a name");
  std::string reason;
  if (mFile.Prepare(path, &reason)) return;
  // These two reasons already read as a statement about the path, so they follow the quoted name
  // without a colon. They are matched by their exact text.
  if (reason == "is a folder" || reason == "is not a regular file")
    throw HostError("'" + path + "' " + reason + "; the host writes only regular files");
  throw HostError("cannot write '" + path + "': " + reason);
}

void OutputFile::Create() {
  std::string reason;
  if (!mFile.Create(&reason)) throw HostError("cannot write '" + mPath + "': " + reason);
}

void OutputFile::Commit() {
  std::string reason;
  if (!mFile.Commit(&reason)) throw HostError("cannot write '" + mPath + "': " + reason);
}

void WriteOutputBytes(const std::string& path, const std::string& bytes) {
  OutputFile out(path);
  out.Create();
  out.Write(bytes.data(), bytes.size());
  out.Commit();
}

}  // namespace vhost
