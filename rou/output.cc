// SPDX-License-Identifier: MIT
// Writing an export to standard output or into place beside its target.
#include "output.h"

#include <algorithm>
#include <atomic>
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
  const size_t capacity = std::max(std::max<size_t>(capacity_ * 2, PIECE_ROOM), used_ + size);
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (used_ > 0) std::memcpy(grown.get(), text_, used_);
  block_ = std::move(grown);
  text_ = block_.get();
  capacity_ = capacity;
}

uint64_t* TPieceText::scratch(size_t count) {
  if (scratch_size_ >= count) return scratch_;
  const size_t bytes = count * sizeof(uint64_t);
  // From the end of the borrowed room each time, not of the text's room left before.
  if (!block_ && text_ && borrowed_ >= used_ + bytes + PIECE_ROOM / 2 + sizeof(uint64_t)) {
    char* at = text_ + borrowed_ - bytes;
    at -= reinterpret_cast<uintptr_t>(at) % sizeof(uint64_t);
    capacity_ = static_cast<size_t>(at - text_);
    scratch_ = reinterpret_cast<uint64_t*>(at);
  } else {
    own_scratch_.reset();
    own_scratch_.reset(new uint64_t[count]);
    scratch_ = own_scratch_.get();
  }
  scratch_size_ = count;
  return scratch_;
}

void write_pieces(TExportOutput& out, size_t count, unsigned threads,
                  const std::function<void(size_t, TPieceText&)>& make) {
  write_pieces(
      count, threads, make, [&out](size_t, std::string_view text) { out.write_through(text); },
      out.piece_room());
}

void write_pieces(size_t count, unsigned threads,
                  const std::function<void(size_t, TPieceText&)>& make,
                  const std::function<void(size_t, std::string_view)>& put,
                  const TPieceRoom* room) {
  // More makers keep more pieces in memory at once, and write no faster.
  constexpr unsigned MOST_MAKERS = 16;
  threads = std::min(threads, MOST_MAKERS);
  if (threads <= 1 || count <= 1) {
    TPieceText text;
    for (size_t i = 0; i < count; ++i) {
      text.clear();
      make(i, text);
      put(i, text.text());
    }
    return;
  }
  // Piece i is made in slot i % slots once piece i - slots has been written: a few
  // ahead of the one written. Each slot has cache lines of its own: threads that write
  // next to each other would slow each other down.
  //
  // Whoever makes a piece writes it, and every piece made after it, when no other thread
  // is writing: nobody waits for a writer, and no thread is woken for a piece. Waking a
  // thread that sleeps costs as much as making a piece on a virtual machine, where the
  // system must stop another processor for it.
  struct alignas(64) TSlot {
    TPieceText text;
    std::atomic<size_t> made{0};  // the piece made in it, plus 1
  };
  // Two for each thread, so that a thread that has made a piece finds a slot free while
  // the piece before it is still being made; in lent room, as many as it holds of a
  // piece's usual room, but one more than there are threads at least.
  const size_t most_slots = size_t{threads} * 2 + 2;
  const size_t least_slots = size_t{threads} + 2;
  const bool lent = room && room->size() / least_slots >= TPieceText::PIECE_ROOM;
  const size_t slots =
      lent ? std::clamp(room->size() / TPieceText::PIECE_ROOM, least_slots, most_slots)
           : most_slots;
  std::vector<TSlot> texts(slots);
  // Their room is lent or taken here, before the threads start: a block taken from the
  // system while other threads fault their pages in makes them all wait.
  const size_t share = lent ? room->size() / slots / 64 * 64 : 0;
  for (size_t i = 0; i < slots; ++i) {
    if (lent) {
      texts[i].text.borrow(room->at() + i * share, share);
    } else {
      texts[i].text.reserve(TPieceText::PIECE_ROOM);
    }
  }
  std::atomic<size_t> next{0};       // the first piece that no thread has taken yet
  std::atomic<size_t> written{0};    // the pieces written
  std::atomic<bool> writing{false};  // a thread writes
  std::atomic<bool> stop{false};     // a piece failed
  // Makers that are a whole round of slots ahead of the pieces written wait here.
  std::mutex lock;
  std::condition_variable slot_free;
  std::atomic<unsigned> makers_waiting{0};
  auto write_made = [&] {
    // The store of the piece made and the look at the writing, and the writer's letting
    // go and its look at the next piece, are seen in one order by all threads: either
    // this thread takes the writing, or the writer sees the piece.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // After letting go, a piece made meanwhile by a thread that found the writing taken
    // is written by taking it again.
    while (!writing.exchange(true, std::memory_order_acquire)) {
      size_t i = written.load(std::memory_order_relaxed);
      bool freed = false;
      while (i < count && texts[i % slots].made.load(std::memory_order_acquire) == i + 1) {
        put(i, texts[i % slots].text.text());
        written.store(++i, std::memory_order_release);
        freed = true;
      }
      writing.store(false, std::memory_order_release);
      if (freed) {
        // The store of written and the read of the waiting makers, and theirs in the
        // other order, are seen in one order by all threads.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (makers_waiting.load(std::memory_order_relaxed) > 0) {
          { const std::lock_guard<std::mutex> hold(lock); }
          slot_free.notify_all();
        }
      }
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (i >= count || texts[i % slots].made.load(std::memory_order_acquire) != i + 1) return;
    }
  };
  auto stopped = [&] { return stop.load(std::memory_order_relaxed); };
  run_parallel(threads, [&](size_t) {
    try {
      while (!stopped()) {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        auto slot_ready = [&] {
          return stopped() || i < written.load(std::memory_order_acquire) + slots;
        };
        if (!slot_ready()) {
          std::unique_lock<std::mutex> hold(lock);
          makers_waiting.fetch_add(1, std::memory_order_seq_cst);
          std::atomic_thread_fence(std::memory_order_seq_cst);
          while (!slot_ready()) slot_free.wait(hold);
          makers_waiting.fetch_sub(1, std::memory_order_relaxed);
        }
        if (stopped()) return;
        TSlot& slot = texts[i % slots];
        slot.text.clear();
        make(i, slot.text);
        slot.made.store(i + 1, std::memory_order_release);
        write_made();
      }
    } catch (...) {
      stop.store(true);
      { const std::lock_guard<std::mutex> hold(lock); }
      slot_free.notify_all();
      throw;
    }
  });
}
