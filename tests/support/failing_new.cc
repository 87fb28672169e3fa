// SPDX-License-Identifier: MIT
// The replacement operator new and the walk over every allocation of a tool run.
#include "failing_new.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <streambuf>

// The replacement operator new takes its memory from malloc, so the matching operator
// delete gives it back with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
long allocations_left = -1;  // negative: never fail
long failures = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left == 0) {
    ++failures;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) --allocations_left;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

void set_allocation_budget(long count) {
  allocations_left = count;
  failures = 0;
}

long failed_allocations() { return failures; }

namespace {

// A console stream that writes into room made beforehand and never allocates, so that
// a failed allocation is always the tool's own.
class TCaptureBuffer : public std::streambuf {
 public:
  static constexpr size_t ROOM = 1 << 20;
  TCaptureBuffer() { text.reserve(ROOM); }
  std::string text;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (text.size() == text.capacity()) return traits_type::eof();
    text.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    size_t room = text.capacity() - text.size();
    size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    text.append(s, take);
    return static_cast<std::streamsize>(take);
  }
};

}  // namespace

void walk_allocation_failures(TToolEntry entry, const std::vector<std::string>& args,
                              const std::function<void(const TToolRun& run, bool ran_out)>& check,
                              long max_runs, TFileOpener& files) {
  for (long budget = 0; budget < max_runs; ++budget) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(budget));
    TCaptureBuffer out_buffer, err_buffer;
    std::ostream out(&out_buffer), err(&err_buffer);
    set_allocation_budget(budget);
    int code = entry(args, out, err, files);
    bool ran_out = failed_allocations() > 0;
    set_allocation_budget(-1);
    ASSERT_LT(out_buffer.text.size(), TCaptureBuffer::ROOM);
    ASSERT_LT(err_buffer.text.size(), TCaptureBuffer::ROOM);
    check(TToolRun{code, std::move(out_buffer.text), std::move(err_buffer.text)}, ran_out);
    if (!ran_out) return;
  }
  ADD_FAILURE() << "the run still ran out of memory after " << max_runs << " allowances";
}
