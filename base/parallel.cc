// SPDX-License-Identifier: MIT
// Tasks on threads of their own: a pool of threads that wait between runs, started once.
// Starting a thread costs more than some of the runs take, on a virtual machine all the
// more, since every thread started while others run makes the system stop them all.
#include "parallel.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "ending_signals.h"

namespace {

class TPool {
 public:
  ~TPool() {
    if (starter_.joinable()) starter_.join();
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // At least count threads wait in the pool, as far as the system lets them start.
  void start(size_t count) {
    // The threads keep the ending signals held, so that they reach the thread that notes
    // the new files of the outputs (ending_signals.h).
    const THeldSignals held;
    const std::lock_guard<std::mutex> hold(lock_);
    while (threads_.size() < count) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (...) {
        return;
      }
    }
  }

  // Starts count threads on a thread of its own, while the caller goes on.
  void prepare(size_t count) {
    const std::lock_guard<std::mutex> one(running_);
    if (starter_.joinable() || threads_.size() >= count) return;
    const THeldSignals held;
    try {
      starter_ = std::thread([this, count] { start(count); });
    } catch (...) {
      // The threads are started by the first run then.
    }
  }

  void run(size_t count, const std::function<void(size_t)>& task) {
    // One run at a time.
    const std::lock_guard<std::mutex> one(running_);
    if (starter_.joinable()) starter_.join();
    start(count - 1);
    std::vector<std::exception_ptr> errors(count);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      task_ = &task;
      errors_ = &errors;
      count_ = count;
      next_ = 1;
      left_ = count - 1;
    }
    wake_.notify_all();
    // The caller takes task 0 first (a task that waits for the others may rely on it),
    // then any that no thread has taken.
    perform(0);
    while (true) {
      size_t i = 0;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        if (next_ >= count_) break;
        i = next_++;
      }
      perform(i);
      finish_one();
    }
    {
      std::unique_lock<std::mutex> hold(lock_);
      done_.wait(hold, [this] { return left_ == 0; });
      task_ = nullptr;
    }
    for (const std::exception_ptr& error : errors) {
      if (error) std::rethrow_exception(error);
    }
  }

 private:
  void perform(size_t i) {
    try {
      (*task_)(i);
    } catch (...) {
      (*errors_)[i] = std::current_exception();
    }
  }
  void finish_one() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (--left_ == 0) done_.notify_all();
  }
  void serve() {
    while (true) {
      size_t i = 0;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return stop_ || (task_ && next_ < count_); });
        if (stop_) return;
        i = next_++;
      }
      perform(i);
      finish_one();
    }
  }

  std::mutex running_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  std::thread starter_;  // starts threads ahead of a run
  const std::function<void(size_t)>* task_ = nullptr;
  std::vector<std::exception_ptr>* errors_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;  // the next task to take
  size_t left_ = 0;  // tasks after task 0 not yet ended
  bool stop_ = false;
};

// The pool lives as long as the process: its threads end with it. Stopping and joining
// them at the end would make each give back its stack, which stops every processor that
// runs the process once more.
TPool& pool() {
  static TPool* const the_pool = new TPool;
  return *the_pool;
}

}  // namespace

unsigned available_threads() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

void prepare_threads(size_t count) {
  if (count > 1) pool().prepare(count - 1);
}

void run_parallel(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  if (count == 1) {
    task(0);
    return;
  }
  pool().run(count, task);
}
