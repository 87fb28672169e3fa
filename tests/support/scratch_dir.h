// SPDX-License-Identifier: MIT
// A scratch folder for one test: made under the system's temporary folder (the one that
// TMPDIR names), removed with everything in it when the test ends, also when an
// assertion fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the folder.
  std::string file(std::string_view name) const;
  // Writes the bytes to a file in the folder, as they are; returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;
  // The bytes of a file in the folder; empty when it does not exist.
  std::string read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};
