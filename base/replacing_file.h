// SPDX-License-Identifier: MIT
// An output file that replaces its name whole or not at all. The bytes go to a new file
// in the same folder; only when they were all written, flushed to the disk and the file
// closed without error does the new file take the name, with one rename. A run killed
// part-way, a full disk or a file-size limit leaves the old file as it was, and a
// failure the program sees leaves no new file behind.
//
// The new file gets the permission bits of the file it replaces (and its owner and
// group, where the system lets it), or, for a new name, those a created file gets. A
// name that is a symbolic link keeps the link: the file it points to is replaced. A name
// that is no regular file (a device such as /dev/null, a pipe) is written in place. So
// is a file in a folder where no new file may be made but the file itself may be
// written, unless the caller refuses that (TInPlace): written in place, a kill or a full
// disk can leave it cut.
//
// A SIGTERM, SIGINT or SIGHUP that ends the program while the new file is being written
// removes it (ending_signals.h): only an end that no program can handle (SIGKILL, a crash
// of the system) leaves it beside the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Which file an open file is: its device and its number there (on Windows the volume's
// serial number and the file's index).
struct TFileKey {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const TFileKey&) const = default;
};

// The key of an open file handle; none when the system cannot tell (not a disk file).
std::optional<TFileKey> key_of_handle(int handle);

// The key of the file a name reaches (a symbolic link is followed); none when there is
// no such file or the system cannot tell.
std::optional<TFileKey> key_of_name(const std::string& name);

// What open() does when the folder lets no new file be made beside the name but the file
// itself may be written. A device or a pipe is written where it is either way.
enum class TInPlace {
  ALLOWED,  // the file is emptied and written in place, as it always was
  REFUSED,  // open() fails, errno giving why the new file could not be made (EACCES)
};

class TReplacingFile {
 public:
  TReplacingFile() = default;
  // Without commit(), the new file is removed and the old one stays.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Makes the new file for name. False when it cannot be made (errno says why), when
  // the name holds a NUL byte or names a folder, or when the file the name reaches is
  // refuse (the file being read, which the output must not replace). in_place says what
  // becomes of a file whose folder is closed to new files.
  bool open(const std::string& name, std::optional<TFileKey> refuse = std::nullopt,
            TInPlace in_place = TInPlace::ALLOWED);
  // The handle to write to (-1 before open).
  int handle() const { return handle_; }
  // Writes all bytes, retrying partial and interrupted writes; false when a write
  // failed (a full disk, a file-size limit), and on every write after that.
  bool write(const char* data, size_t size);
  // Flushes the new file to the disk, closes it and gives it the name. False when
  // anything of that failed (or a write did before): the old file is left as it was
  // and the new one removed.
  bool commit();
  // Closes and removes the new file; the old one stays.
  void abandon();

 private:
  int handle_ = -1;
  bool failed_ = false;
  bool in_place_ = false;  // written straight into the named file
  std::string target_;     // the file replaced: the name, or the end of its links
  std::string temporary_;  // the new file beside it...
  bool made_ = false;      // ...once it was made, until it took the name or was removed
  int noted_ = -1;         // its slot among the files an ending signal removes
  // Forgets the new file, which has taken the name or was removed.
  void forget();
};
