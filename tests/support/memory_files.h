// SPDX-License-Identifier: MIT
// Files held in memory, for a whole run in-process without touching the disk: the run
// reads the files named here and writes its outputs here.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_opener.h"

// Bytes in memory as an open file (not owned): a regular file of the given size, which
// may claim more bytes than there are (a file that another program shortened while it
// was read), or a pipe when there is no size.
class TMemoryInput : public TInputFile {
 public:
  TMemoryInput(std::string_view bytes, std::optional<uint64_t> size, std::string name = {})
      : all_(bytes), bytes_(bytes), size_(size), name_(std::move(name)) {}
  // All the bytes, as a regular file.
  explicit TMemoryInput(std::string_view bytes) : TMemoryInput(bytes, bytes.size()) {}
  size_t read(char* buffer, size_t size) override;
  std::optional<uint64_t> regular_size() const override { return size_; }
  // A regular file is read at offsets too, as the system's are.
  bool reads_at_offsets() const override { return size_.has_value(); }
  size_t read_at(uint64_t offset, char* buffer, size_t size, bool& failed) const override;
  const std::string& name() const { return name_; }

 private:
  std::string_view all_;    // every byte
  std::string_view bytes_;  // those that read() has not delivered yet
  std::optional<uint64_t> size_;
  std::string name_;
};

class TMemoryFiles : public TFileOpener {
 public:
  // The files by name. An output empties its file when it is created and then appends
  // every write to it at once (as the system's files would have it).
  std::map<std::string, std::string> files;
  // Names read as a pipe (no size) instead of a regular file.
  std::set<std::string> pipes;
  // Names whose every write fails, as on a full disk.
  std::set<std::string> full;
  // Names in a folder that lets no new file be made: written in place, or, where the
  // caller refuses that, not opened (errno EACCES).
  std::set<std::string> in_place_only;
  // The inputs opened, in order (also those that were not there).
  std::vector<std::string> opened;
  // The outputs made, in order, and those that ended with finish() and finished well.
  std::vector<std::string> created;
  std::vector<std::string> finished;

  std::unique_ptr<TInputFile> open_input(const std::string& name) override;
  std::unique_ptr<TOutputFile> open_output(const std::string& name, const TInputFile* keep,
                                           TInPlace in_place = TInPlace::ALLOWED) override;
};
