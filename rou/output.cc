// SPDX-License-Identifier: MIT
// Writing rou's text to standard output or into place beside its target.
#include "output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The text is written in blocks of this size.
constexpr size_t BLOCK = size_t{1} << 16;

}  // namespace

TOutput::TOutput(TConsole& console)
    : console_(console),
      stream_(console.out),
      output_(&stream_),
      block_(new char[BLOCK]),
      capacity_(BLOCK) {}

bool TOutput::open(TFileOpener& files, const std::string& name, const TInputFile& keep) {
  std::error_code code;
  int error = 0;
  if (std::filesystem::is_directory(name, code)) {
    error = EISDIR;
  } else {
    errno = 0;
    // Never written in place, where a kill or a full disk would leave it cut.
    file_ = files.open_output(name, &keep, TInPlace::REFUSED);
    if (!file_) error = errno != 0 ? errno : ENOENT;
  }
  if (error == EACCES || error == EPERM || error == EROFS) {
    console_.error_line("rou: cannot write ", name, ": ", std::strerror(error),
                        " (the new file is made beside it and renamed over it: its folder "
                        "must let new files be made)");
    return false;
  }
  if (error != 0) {
    console_.error_line("rou: cannot write ", name, ": ", std::strerror(error));
    return false;
  }
  name_ = name;
  output_ = file_.get();
  return true;
}

void TOutput::make_room(size_t size) {
  if (!failed_ && used_ > 0) {
    errno = 0;
    if (!output_->write(block_.get(), used_)) {
      failed_ = true;
      error_ = errno;
    }
  }
  used_ = 0;
  if (size > capacity_) {
    block_.reset(new char[size]);
    capacity_ = size;
  }
}

bool TOutput::commit() {
  make_room(0);
  errno = 0;
  // After a failed write the output is abandoned: finish() only cleans up then.
  if (!output_->finish() && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  if (!failed_) return true;
  const char* reason = std::strerror(error_ != 0 ? error_ : EIO);
  console_.error_line("rou: cannot write ", name_.empty() ? "standard output" : name_, ": ",
                      reason);
  return false;
}
