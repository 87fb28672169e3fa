// SPDX-License-Identifier: MIT
// Writing an export to standard output or into place beside its target.
#include "output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

TExportOutput::TExportOutput(const std::string& name, std::ostream& out, TFileOpener& files,
                             TConsole& console)
    : name_(name),
      files_(files),
      console_(console),
      stream_(out),
      output_(&stream_),
      block_(new char[CAPACITY]) {}

// Abandoned without commit(), the file opener's output leaves the target as it was.
TExportOutput::~TExportOutput() = default;

void TExportOutput::fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = error;
}

bool TExportOutput::open() {
  if (name_.empty()) return true;
  std::error_code code;
  if (std::filesystem::is_directory(name_, code)) {
    console_.error_line("rou: cannot write ", name_, ": ", std::strerror(EISDIR));
    return false;
  }
  // The opener's output is written beside the target and takes its name only when
  // finished, with the target's permission bits and owner.
  errno = 0;
  file_ = files_.open_output(name_, nullptr);
  if (!file_) {
    const int error = errno != 0 ? errno : ENOENT;
    console_.error_line("rou: cannot write ", name_, ": ", std::strerror(error));
    return false;
  }
  output_ = file_.get();
  return true;
}

void TExportOutput::write(const char* data, size_t size) {
  if (failed_ || size == 0) return;
  errno = 0;
  if (!output_->write(data, size)) fail(errno);
}

void TExportOutput::write_block() {
  write(block_.get(), used_);
  used_ = 0;
}

TExportOutput& TExportOutput::append_long(std::string_view text) {
  write_block();
  if (text.size() <= CAPACITY) {
    std::memcpy(block_.get(), text.data(), text.size());
    used_ = text.size();
  } else {
    write(text.data(), text.size());
  }
  return *this;
}

bool TExportOutput::commit() {
  write_block();
  errno = 0;
  // A failed write has already abandoned the output: finish() only cleans up then.
  if (!output_->finish()) fail(errno);
  if (!file_) {
    if (failed_) console_.error_line("rou: cannot write standard output");
    return !failed_;
  }
  if (!failed_) return true;
  console_.error_line("rou: cannot write ", name_, ": ", std::strerror(error_ != 0 ? error_ : EIO));
  return false;
}
