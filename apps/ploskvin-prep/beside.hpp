// A second thread for work beside the caller's: run() hands it a task, wait() waits until it
// is done and gives back what it threw. The thread is started at the first task and kept for
// the next ones.
//
//   Beside beside;
//   beside.run([&] { second_half(); });
//   first_half();                                  // meanwhile, on this thread
//   if (std::exception_ptr e = beside.wait()) std::rethrow_exception(e);
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ploskvin::prep {

class Beside {
public:
    Beside() = default;
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    // Waits for a task still running, and ends the thread.
    ~Beside() {
        if (!thread_.joinable()) return;
        wait();
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        work_given_.notify_one();
        thread_.join();
    }

    // Starts `task` on the second thread; where the system gives no thread, it is done here
    // and now. The task before must have been waited for.
    void run(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            task_ = std::move(task);
            busy_ = true;
        }
        if (thread_.joinable()) {
            work_given_.notify_one();
            return;
        }
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            std::function<void()> here = std::move(task_);
            busy_ = false;
            try {
                here();
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
    }
    // Waits until the task given last is done: what it threw, if it did.
    std::exception_ptr wait() {
        std::unique_lock lock(mutex_);
        work_done_.wait(lock, [this] { return !busy_; });
        return std::exchange(failure_, nullptr);
    }

private:
    std::mutex mutex_;  // guards what follows
    std::condition_variable work_given_;
    std::condition_variable work_done_;
    std::function<void()> task_;
    bool busy_ = false;  // a task is given and not yet done
    bool ending_ = false;
    std::exception_ptr failure_;
    std::thread thread_;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_given_.wait(lock, [this] { return busy_ || ending_; });
            if (!busy_) return;
            std::function<void()> task = std::move(task_);
            lock.unlock();
            std::exception_ptr failure;
            try {
                task();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            failure_ = failure;
            busy_ = false;
            work_done_.notify_one();
        }
    }
};

}  // namespace ploskvin::prep
