// Test helpers: a scratch folder, file bytes in and out, and a whole run in-process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tansel.h"

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tansel_test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }

 private:
  std::string path_;
};

struct TRunResult {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool on the configuration file dir/tansel.cfg.
inline TRunResult run_tansel(const TempDir& dir) {
  std::ostringstream out;
  std::ostringstream err;
  int code = tansel_run({dir.file("tansel.cfg")}, out, err);
  return {code, out.str(), err.str()};
}
