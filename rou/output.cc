// SPDX-License-Identifier: MIT
// Writing an export to standard output or into place beside its target.
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "parallel.h"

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

void TPieceText::grow(size_t size) {
  // A piece is about 128 KiB: room for twice that at once, so that it seldom grows (each
  // growth is a block taken from the system and one given back, which stops every thread).
  const size_t capacity = std::max(std::max<size_t>(capacity_ * 2, size_t{1} << 18), used_ + size);
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (used_ > 0) std::memcpy(grown.get(), block_.get(), used_);
  block_ = std::move(grown);
  capacity_ = capacity;
}

void write_pieces(TExportOutput& out, size_t count, unsigned threads,
                  const std::function<void(size_t, TPieceText&)>& make) {
  write_pieces(count, threads, make, [&out](std::string_view text) { out.write_through(text); });
}

void write_pieces(size_t count, unsigned threads,
                  const std::function<void(size_t, TPieceText&)>& make,
                  const std::function<void(std::string_view)>& put) {
  if (threads <= 1 || count <= 1) {
    TPieceText text;
    for (size_t i = 0; i < count; ++i) {
      text.clear();
      make(i, text);
      put(text.text());
    }
    return;
  }
  // Piece i is made in slot i % slots once piece i - slots has been written: a few
  // ahead of the writer. Each slot has cache lines of its own: threads that write next
  // to each other would slow each other down.
  struct alignas(64) TSlot {
    TPieceText text;
  };
  const size_t slots = size_t{threads} + 2;
  std::vector<TSlot> texts(slots);
  std::vector<char> made(slots, 0);
  // Threads wake each other only when one waits: on a virtual machine every wake-up of
  // another processor costs the machine a stop.
  std::mutex lock;
  std::condition_variable piece_made;  // the writer waits for its piece
  std::condition_variable slot_free;   // makers wait for a slot
  size_t next = 0;                     // the first piece that no thread has taken yet
  size_t written = 0;                  // the pieces written
  size_t awaited = SIZE_MAX;           // the piece the writer waits for
  unsigned makers_waiting = 0;
  bool stop = false;  // a piece failed
  auto make_piece = [&](size_t i) {
    try {
      texts[i % slots].text.clear();
      make(i, texts[i % slots].text);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      stop = true;
      piece_made.notify_all();
      slot_free.notify_all();
      throw;
    }
    const std::lock_guard<std::mutex> hold(lock);
    made[i % slots] = 1;
    if (awaited == i) piece_made.notify_one();
  };
  run_parallel(size_t{threads} + 1, [&](size_t task) {
    if (task > 0) {
      while (true) {
        size_t i = 0;
        {
          std::unique_lock<std::mutex> hold(lock);
          while (!stop && next < count && next >= written + slots) {
            ++makers_waiting;
            slot_free.wait(hold);
            --makers_waiting;
          }
          if (stop || next == count) return;
          i = next++;
        }
        make_piece(i);
      }
    }
    // The writer makes a piece itself when no other thread has taken it (when threads
    // could not be started, it makes them all).
    for (size_t i = 0; i < count; ++i) {
      std::unique_lock<std::mutex> hold(lock);
      if (!made[i % slots] && next == i) {
        ++next;
        hold.unlock();
        make_piece(i);
        hold.lock();
      }
      awaited = i;
      piece_made.wait(hold, [&] { return stop || made[i % slots]; });
      awaited = SIZE_MAX;
      if (stop) return;
      hold.unlock();
      put(texts[i % slots].text.text());
      hold.lock();
      made[i % slots] = 0;
      written = i + 1;
      if (makers_waiting > 0) slot_free.notify_all();
    }
  });
}
