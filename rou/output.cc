// SPDX-License-Identifier: MIT
// Writing an export to standard output or into place beside its target.
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

TExportOutput::TExportOutput(const std::string& name, std::ostream& out, TConsole& console)
    : name_(name), out_(out), console_(console), block_(new char[CAPACITY]) {}

TExportOutput::~TExportOutput() {
  if (file_) std::fclose(file_);
  if (!temp_name_.empty()) std::remove(temp_name_.c_str());
}

void TExportOutput::fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = error;
}

bool TExportOutput::open() {
  if (name_.empty()) return true;
  std::error_code code;
  if (name_.find('\0') != std::string::npos) {
    console_.error_line("rou: cannot write ", name_, ": ", std::strerror(ENOENT));
    return false;
  }
  if (std::filesystem::is_directory(name_, code)) {
    console_.error_line("rou: cannot write ", name_, ": ", std::strerror(EISDIR));
    return false;
  }
  // Beside the target, so that the rename stays on one file system.
  temp_name_ = name_ + ".rou-" + std::to_string(static_cast<long>(::getpid())) + ".tmp";
  file_ = std::fopen(temp_name_.c_str(), "wb");
  if (!file_) {
    const int error = errno;
    temp_name_.clear();
    console_.error_line("rou: cannot write ", name_, ": ", std::strerror(error));
    return false;
  }
  return true;
}

void TExportOutput::write(const char* data, size_t size) {
  if (failed_ || size == 0) return;
  if (file_) {
    if (std::fwrite(data, 1, size, file_) != size) fail(errno);
  } else {
    out_.write(data, static_cast<std::streamsize>(size));
    if (!out_) fail(0);
  }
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
  if (file_) {
    std::FILE* file = file_;
    file_ = nullptr;
    // The flush is checked before the close: some C runtimes' fclose reports success
    // after the flush of its buffer failed.
    if (!failed_ && (std::fflush(file) != 0 || std::ferror(file))) fail(errno);
    if (std::fclose(file) != 0) fail(errno);
    if (!failed_) {
      std::error_code code;
      std::filesystem::rename(temp_name_, name_, code);
      if (code) {
        console_.error_line("rou: cannot write ", name_, ": ", code.message());
        return false;
      }
      temp_name_.clear();
      return true;
    }
    console_.error_line("rou: cannot write ", name_, ": ",
                        std::strerror(error_ != 0 ? error_ : EIO));
    return false;
  }
  if (!failed_) {
    out_.flush();
    if (!out_) fail(0);
  }
  if (failed_) {
    console_.error_line("rou: cannot write standard output");
    return false;
  }
  return true;
}
