// SPDX-License-Identifier: MIT
// Scratch folders with names no other test run can be using.
#include "scratch_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Ties a randomly named folder under the system's temporary folder to the life of an object: the
// constructor creates it, the helpers resolve names against it, and the destructor removes it.
TScratchDir::TScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("route_tools_test." + std::to_string(random()));
    // False means the folder already exists, so another name is drawn rather than sharing it.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch folder can be made under " + base.string());
}

TScratchDir::~TScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the process.
  fs::remove_all(path_, ignored);
}

// An absolute name would replace path_ instead of being joined to it.
std::string TScratchDir::file(std::string_view name) const { return (path_ / name).string(); }

std::string TScratchDir::write(std::string_view name, std::string_view bytes) const {
  std::string path = file(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string TScratchDir::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}
