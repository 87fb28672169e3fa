// SPDX-License-Identifier: MIT
// Files held in memory.
#include "memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

// Reading consumes the front of bytes_: with 5 bytes left and size 3, the calls return 3, 2 and
// then 0.
size_t TMemoryInput::read(char* buffer, size_t size) {
  size_t n = std::min(size, bytes_.size());
  if (n > 0) std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

// Works from all_, so the position of read() stays put. The offset test also keeps the unsigned
// subtraction below from wrapping.
size_t TMemoryInput::read_at(uint64_t offset, char* buffer, size_t size, bool&) const {
  if (offset >= all_.size()) return 0;
  const size_t n = std::min<uint64_t>(size, all_.size() - offset);
  std::memcpy(buffer, all_.data() + offset, n);
  return n;
}

namespace {

class TMemoryOutput : public TOutputFile {
 public:
  TMemoryOutput(TMemoryFiles& files, std::string name)
      : files_(files), name_(std::move(name)), bytes_(files.files[name_]) {
    bytes_.clear();
  }
  bool write(const char* data, size_t size) override {
    if (done_) return false;
    // Looked up at each write, so a file can become full midway; failed_ then makes the failure
    // last.
    if (files_.full.contains(name_)) failed_ = true;
    if (failed_) return false;
    bytes_.append(data, size);
    return true;
  }
  // Succeeds at most once; after a failed write the name stays out of finished.
  bool finish() override {
    if (done_) return false;
    done_ = true;
    if (failed_) return false;
    files_.finished.push_back(name_);
    return true;
  }

 private:
  TMemoryFiles& files_;
  // Must stay declared before bytes_, whose initializer looks up the entry by name_.
  std::string name_;
  std::string& bytes_;
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<TInputFile> TMemoryFiles::open_input(const std::string& name) {
  // Recorded before the lookup, so failed opens are listed too.
  opened.push_back(name);
  auto it = files.find(name);
  if (it == files.end()) return nullptr;
  std::optional<uint64_t> size;
  if (!pipes.contains(name)) size = it->second.size();
  return std::make_unique<TMemoryInput>(it->second, size, name);
}

std::unique_ptr<TOutputFile> TMemoryFiles::open_output(const std::string& name,
                                                       const TInputFile* keep, TInPlace in_place) {
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  if (in_place == TInPlace::REFUSED && in_place_only.contains(name)) {
    errno = EACCES;
    return nullptr;
  }
  // Must come before TMemoryOutput is built, since its constructor empties the entry the input
  // reads from. A null keep skips this check.
  if (const auto* input = dynamic_cast<const TMemoryInput*>(keep)) {
    if (input->name() == name) return nullptr;
  }
  auto output = std::make_unique<TMemoryOutput>(*this, name);
  created.push_back(name);
  return output;
}
