// Profile files: INI-style text files of [sections] with key=value lines.
//
// Reading and writing keep to the rules of the platform's private profile
// functions that users know from hand-edited files: section and key names
// are found without regard to letter case; a value is the text after the
// first "=", with blanks around it and one pair of matching enclosing quotes
// removed, at most kMaxValueLength characters; a write changes the one line
// of its key (or adds the key to its section, the section to the file, the
// file itself) and leaves every other line as it was, byte for byte, its
// line end included. A line ends at CR LF, LF or a CR alone; a line the
// program adds ends as the file's first line does (CR LF in a new file).
// Values are bytes: text that is not UTF-8 is kept as it stands.
//
// Each read and each write goes to the disk anew: the object keeps nothing
// but the file's name. A write replaces the file in one step (a temporary
// file renamed over it), so a crash or a full disk never leaves it cut off;
// in a folder that takes no new file, the file is written in place.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fileio/file_system.h"

namespace app {

// The longest value a read gives back, in characters.
inline constexpr std::size_t kMaxValueLength = 2047;

// A profile file could not be written. The message names the file.
class EProfileFileError : public std::runtime_error {
 public:
  // The type is named in full: the getter below takes its name.
  EProfileFileError(const std::string& fileName, cport::OsError osError);
  cport::OsError OsError() const noexcept { return osError_; }

 private:
  cport::OsError osError_;
};

class TProfileFile {
 public:
  // Touches nothing on disk. `fileName` is the full path of the file.
  TProfileFile(fileio::FileSystem& fileSystem, std::string fileName);

  const std::string& FileName() const noexcept { return fileName_; }

  // Never fails: a missing or unreadable file, section or key gives `def`.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Raises EProfileFileError when the file cannot be read back or written;
  // the file is then unchanged. A device, FIFO or socket in the file's place
  // is left alone and written nothing, without an error.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Several keys of one section in one write: the file holds either all of
  // them or none (one replace, where a write per key would give an antivirus
  // or a sync client a chance at each).
  void WriteStrings(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);

  // The value as a 32-bit integer (decimal, or hexadecimal after "$" or
  // "0x"); `def` when the key is missing or its value is not a number.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // Writes the value in decimal.
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);

 private:
  fileio::FileSystem& fileSystem_;
  std::string fileName_;
};

// The text rules on a file's contents, without any disk access.
namespace profile_text {

// True with the value (after trimming, unquoting and the length cut) when
// the section holds the key.
bool FindValue(const std::string& text, const std::string& section, const std::string& key,
               std::string& value);

// The contents with the key set to `value`; every other line keeps its
// bytes and its line end.
std::string SetValue(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& value);

}  // namespace profile_text

}  // namespace app
