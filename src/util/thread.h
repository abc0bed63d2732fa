// Threads the program starts. Use Thread wherever std::thread would do: the
// Windows build starts it with the system's CreateThread, since the MinGW
// runtime's std::thread, started from several threads at once, now and then
// runs a thread's function on a state already gone (a crash) or never runs it
// (a request that is never answered).
#pragma once

#include <functional>

namespace pelterra {

class Thread {
 public:
  Thread() noexcept = default;
  // Starts `fn` on a new thread. Throws std::system_error when the system
  // has no thread to give.
  explicit Thread(std::function<void()> fn);
  Thread(Thread&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Waits for a thread that was neither joined nor detached.
  ~Thread();

  bool joinable() const noexcept { return handle_ != nullptr; }
  // Waits for the thread's function to return.
  void join();
  // Lets the thread run on its own; nobody waits for it.
  void detach();

 private:
  void* handle_ = nullptr;  // the system's handle on Windows, a std::thread elsewhere
};

// Starts `fn` on a thread nobody waits for.
inline void runDetached(std::function<void()> fn) { Thread(std::move(fn)).detach(); }

}  // namespace pelterra
