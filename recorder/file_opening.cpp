/*
 * Turns a path and the user's choice about existing files into an open handle, or into a message
 * that says why there is none. OpenOutput sets standard output aside first, then asks for a
 * refusal, makes folders when told to, notes whether the name is new and opens last. The state of
 * the disk can change between those steps, so the error of the open itself is put into words too.
 */
#include "recorder/file_opening.h"

#include <cerrno>

#include "recorder/file_checks.h"
#include "recorder/shown_name.h"
#include "recorder/system.h"

namespace recorder {

namespace {

// Append and Overwrite are taken as given; only Refuse looks at what the path stands for.
fileio::WriteMode ModeFor(const std::string& path, Existing existing) {
  switch (existing) {
    case Existing::Append:
      return fileio::WriteMode::Append;
    case Existing::Overwrite:
      return fileio::WriteMode::Truncate;
    case Existing::Refuse:
      break;
  }
  // A device or a FIFO holds nothing to lose: it is written, not refused.
  if (const FileKind kind = KindOf(path); kind != FileKind::Missing && kind != FileKind::Regular)
    return fileio::WriteMode::Append;
  // A file made meanwhile is refused too.
  return fileio::WriteMode::CreateNew;
}

bool IsFifo(const std::string& path) { return KindOf(path) == FileKind::Fifo; }

// Every missing folder down to `folder`, through the file system, which
// takes the names in UTF-8 on Windows too (std::filesystem there would read
// them in the ANSI code page).
fileio::OsError MakeFolders(fileio::FileSystem& files, const std::string& folder) {
  if (files.DirectoryExists(folder)) return 0;
  const std::string parent = FolderOf(folder);
  // The climb ends where FolderOf gives back its own argument or ".". For a/b/c with only a
  // present, a/b is made on the way back, then a/b/c.
  if (parent != folder && parent != ".") {
    if (const fileio::OsError error = MakeFolders(files, parent); error != 0) return error;
  }
  const fileio::OsError error = files.MakeDirectory(folder);
  // Another program may have made it meanwhile.
  return error != 0 && files.DirectoryExists(folder) ? 0 : error;
}

}  // namespace

std::optional<OpenedFile> OpenOutput(fileio::FileSystem& files, const std::string& path,
                                     Existing existing, bool makeFolders, std::string& message) {
  OpenedFile file;
  if (IsStandardOutput(path)) {
    if (const fileio::OsError error = files.OpenStandardOutput(file.handle); error != 0) {
      message = "cannot write to standard output: " + SystemErrorText(error);
      return std::nullopt;
    }
    return file;
  }
  if (const auto refusal = RefusalOf(path, existing, makeFolders)) {
    message = *refusal;
    return std::nullopt;
  }
  const std::string folder = FolderOf(path);
  if (makeFolders) {
    if (const fileio::OsError error = MakeFolders(files, folder); error != 0) {
      message = "cannot create folder " + Shown(folder) + ": " + SystemErrorText(error);
      return std::nullopt;
    }
  }
  // Must be asked before the open, which may make the file. A link does not count as created even
  // when nothing is behind it, because its name was there already.
  file.created = KindOf(path) == FileKind::Missing && !IsLink(path);
  const fileio::OsError error =
      files.OpenForWriting(path, ModeFor(path, existing), file.handle, file.size);
  if (error == 0) return file;
  if (IsFileExistsError(error)) {
    message = Shown(path) + " exists (use --append or --overwrite)";
  } else if (error == ENXIO && IsFifo(path)) {
    // ENXIO can also come from a device node with no device behind it, so the kind is checked
    // before a missing reader is named.
    message = Shown(path) + " is a FIFO that nobody reads (start its reader first)";
  } else if (error == EACCES && IsLink(path)) {
    message = Shown(path) +
              " is a link that another user put into a folder everyone may write; "
              "it is not followed";
  } else {
    message = "cannot create " + Shown(path) + ": " + SystemErrorText(error);
  }
  return std::nullopt;
}

fileio::OsError FlushAndClose(fileio::FileSystem& files, fileio::FileHandle file) {
  if (file == fileio::kNoFile) return 0;
  fileio::OsError error = files.FlushFile(file);
  // The close runs even after a failed flush, so the handle is given up either way, and the flush
  // error wins.
  if (const fileio::OsError closed = files.CloseFile(file); error == 0) error = closed;
  return error;
}

}  // namespace recorder
