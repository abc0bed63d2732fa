// Helpers shared by the C++ tests.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "util/thread.h"

namespace testutil {

// std::async(std::launch::async, fn) on a pelterra::Thread: the MinGW
// runtime's own threads are not safe to start from several threads at once.
template <class Fn>
auto runAsync(Fn fn) {
  using R = std::invoke_result_t<Fn>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  std::future<R> result = task->get_future();
  pelterra::runDetached([task] { (*task)(); });
  return result;
}

// A fresh folder under the system's temporary folder, removed at the end.
// The one temporary-folder helper of the C++ tests.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp on Windows: a random name, made only if it is new.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path p =
          std::filesystem::temp_directory_path() / ("pelterra-test-" + std::to_string(random() % 1000000000000ull));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) {
        path_ = p;
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary folder");
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelterra-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The variable that names the user's home folder.
#ifdef _WIN32
inline constexpr const char* kHomeEnv = "USERPROFILE";
#else
inline constexpr const char* kHomeEnv = "HOME";
#endif

// Sets (or, with nullopt, removes) an environment variable of this process.
// On Windows through the wide call, so that values outside ASCII reach the
// system's environment whole.
inline void setEnv(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  auto wide = [](const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())).wstring(); };
  _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
#else
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
#endif
}

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setEnv(name, value);
  }
  ~ScopedEnv() { setEnv(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Stands in for the process being killed while it writes, through the
// platform's write seam: every write whose path `matches` stops at `step`,
// as a killed process would stop there. Cleared when it goes.
class KillWrites {
 public:
  KillWrites(pelterra::platform::WriteStep step, std::function<bool(const std::string&)> matches) {
    pelterra::platform::setWriteStopForTesting(
        [step, matches](pelterra::platform::WriteStep at, const std::string& path) {
          return at == step && matches(path);
        });
  }
  ~KillWrites() { pelterra::platform::setWriteStopForTesting({}); }
  KillWrites(const KillWrites&) = delete;
  KillWrites& operator=(const KillWrites&) = delete;
};

// The shared real-world corpus beside the repository.
inline std::filesystem::path corpusDir() {
  if (const char* env = std::getenv("PELTERRA_CORPUS")) return env;
  return std::filesystem::path(PELTERRA_SOURCE_DIR) / ".." / "shared" / "corpus";
}

}  // namespace testutil
