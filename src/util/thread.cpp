/*
 * Runs a function on a system thread kept behind one untyped handle. A non-null handle_ means the
 * thread still has to be joined or detached; both calls clear it, so only one of them may follow a
 * start. Move assignment and the destructor are common to both platforms and build on join.
 */
#include "util/thread.h"

#ifdef _WIN32
#include <windows.h>

#include <memory>
#include <system_error>
#else
#include <thread>
#endif

namespace pelterra {

#ifdef _WIN32

namespace {

// Owns the function object from here on and frees it once the call returns.
DWORD WINAPI runFunction(void* arg) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
  (*fn)();
  return 0;
}

}  // namespace

Thread::Thread(std::function<void()> fn) {
  auto owned = std::make_unique<std::function<void()>>(std::move(fn));
  HANDLE h = CreateThread(nullptr, 0, runFunction, owned.get(), 0, nullptr);
  if (!h) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateThread");
  // If CreateThread fails, the throw above still frees the function through `owned`.
  owned.release();  // the thread's now
  handle_ = h;
}

void Thread::join() {
  HANDLE h = handle_;
  handle_ = nullptr;
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

void Thread::detach() {
  HANDLE h = handle_;
  handle_ = nullptr;
  // Closing the handle does not stop the thread.
  CloseHandle(h);
}

#else

Thread::Thread(std::function<void()> fn) : handle_(new std::thread(std::move(fn))) {}

void Thread::join() {
  auto* t = static_cast<std::thread*>(handle_);
  handle_ = nullptr;
  t->join();
  delete t;
}

void Thread::detach() {
  auto* t = static_cast<std::thread*>(handle_);
  handle_ = nullptr;
  t->detach();
  delete t;
}

#endif

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Overwriting the handle of a running thread would lose it, so assignment blocks until that
    // thread ends.
    if (joinable()) join();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Thread::~Thread() {
  if (joinable()) join();
}

}  // namespace pelterra
