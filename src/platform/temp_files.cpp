/*
 * Replaces a file by writing the new content to a temporary file beside it and renaming that over
 * the target. Each write first sweeps the folder for leftovers of earlier writes, then registers
 * its own temporary name, writes, runs the caller's hook and renames. The sweep and the writer
 * meet in two places: the file name, which one builds and the other parses, so both must change
 * together, and the mutex-guarded set of names now being written, which spares this process's own
 * live files.
 */
#include "platform/temp_files.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "util/paths.h"

namespace pelterra::platform {
namespace {

constexpr std::string_view kTempSuffix = ".pttmp";

// Temporary files this process is writing right now.
class ActiveTemps {
 public:
  void add(const std::string& path) {
    std::lock_guard lock(mu_);
    paths_.insert(path);
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mu_);
    paths_.erase(path);
  }
  bool contains(const std::string& path) {
    std::lock_guard lock(mu_);
    return paths_.contains(path);
  }

 private:
  std::mutex mu_;
  std::set<std::string> paths_;
};

ActiveTemps& activeTemps() {
  static ActiveTemps temps;
  return temps;
}

std::string uniqueTempPath(const std::string& target) {
  // The process identifier tells a later sweep whether the writer is still
  // there; the random part keeps engines on other machines sharing a folder
  // apart; the counter keeps this process's writes apart.
  static const std::uint32_t process = std::random_device{}();
  static std::atomic<std::uint64_t> counter{0};
  // The first write to "a.txt" by process 4711 may give "a.txt.4711-0a1b2c3d-1.pttmp". The random
  // part is padded to eight digits because readMiddle accepts no other length.
  return fmt::format("{}.{}-{:08x}-{}{}", target, currentProcessId(), process, ++counter, kTempSuffix);
}

// A file that is already absent counts as success, so a write that failed before creating its file
// reports no leftover.
bool removeFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(nativePath(path), ec);
  return !ec;
}

bool allDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// Lower case only, as uniqueTempPath writes it.
bool allHex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// What a temporary file's name says of its writer.
struct TempName {
  bool ours = false;
  std::optional<std::uint64_t> pid;  // none for names of earlier versions
};

// `middle` is the part between "<target>." and ".pttmp".
TempName readMiddle(std::string_view middle) {
  std::vector<std::string_view> fields;
  // Empty pieces are kept, so "12--7" yields three fields and fails the length check on the
  // second.
  for (std::size_t at = 0;;) {
    std::size_t dash = middle.find('-', at);
    fields.push_back(middle.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  if (fields.size() == 2 && fields[0].size() == 8 && allHex(fields[0]) && allDigits(fields[1])) return {true, {}};
  if (fields.size() == 3 && allDigits(fields[0]) && fields[1].size() == 8 && allHex(fields[1]) &&
      allDigits(fields[2])) {
    std::uint64_t pid = 0;
    auto [end, error] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), pid);
    // A number too large for 64 bits makes the name not ours, so the file is left alone.
    if (error != std::errc() || end != fields[0].data() + fields[0].size()) return {};
    return {true, pid};
  }
  return {};
}

TempName readTempName(std::string_view name, std::string_view targetName) {
  if (name.size() == targetName.size() + kTempSuffix.size() && name.starts_with(targetName) &&
      name.ends_with(kTempSuffix))
    return {true, {}};
  const std::size_t prefix = targetName.size() + 1;
  // The length check comes first: it leaves at least one character for the middle and keeps the
  // index of the dot in range.
  if (name.size() <= prefix + kTempSuffix.size() || !name.starts_with(targetName) || name[targetName.size()] != '.' ||
      !name.ends_with(kTempSuffix))
    return {};
  // For target "a.txt", "a.txt.12-0a1b2c3d-7.pttmp" leaves "12-0a1b2c3d-7".
  // "a.txt.bak.12-0a1b2c3d-7.pttmp" leaves a first field "bak.12", which is not a number and is
  // refused.
  return readMiddle(name.substr(prefix, name.size() - prefix - kTempSuffix.size()));
}

bool untouchedFor(const std::filesystem::path& path, std::chrono::seconds age) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  // An unreadable time counts as recent, so the file is kept.
  if (ec) return false;
  return std::filesystem::file_time_type::clock::now() - written > age;
}

}  // namespace

int removeStaleTemps(const std::string& target) {
  const std::filesystem::path native = nativePath(target);
  const std::string targetName = utf8Text(native.filename());
  std::filesystem::path folder = native.parent_path();
  if (folder.empty()) folder = ".";
  const std::uint64_t self = currentProcessId();
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const TempName temp = readTempName(utf8Text(it->path().filename()), targetName);
    if (!temp.ours) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string path = utf8Text(it->path());
    if (activeTemps().contains(path)) continue;
    // Our own identifier on an unregistered file marks a leftover. A name without an identifier
    // proves nothing, so only its age can condemn it.
    const bool writerGone = temp.pid && (*temp.pid == self || !processRunning(*temp.pid));
    if (!writerGone && !untouchedFor(it->path(), std::chrono::seconds(kStaleTempAgeSeconds))) continue;
    if (removeFile(path)) ++removed;
  }
  return removed;
}

Status replaceThroughTemp(const std::string& target, std::span<const std::string_view> parts,
                          const std::function<Status()>& beforeRename) {
  // Named plainly: the temporary file's open error would name a file the
  // user never asked for.
  std::filesystem::path folder = nativePath(target).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    // Only a folder known to be absent stops here; if the check itself fails, the open reports the
    // cause.
    if (!std::filesystem::exists(folder, ec) && !ec)
      return fail(fmt::format("cannot write {}: the folder {} does not exist", target, utf8Text(folder)));
  }
  removeStaleTemps(target);
  const std::string temp = uniqueTempPath(target);
  // Registered under the name the folder listing gives back.
  const std::string listed = utf8Text(nativePath(temp));
  // Added before the file exists, since a sweep on another thread takes an unregistered file with
  // our identifier for a leftover.
  activeTemps().add(listed);
  Status st = writeWholeFile(temp, parts, true);
  if (st && beforeRename) st = beforeRename();
  if (st) st = replaceFile(temp, target);
  if (!st && !removeFile(temp))
    st = fail(fmt::format("{}; the partial file {} could not be removed", st.error().text, temp));
  // Dropped last, once the file is renamed or removed; one that could not be removed is then open
  // to a later sweep.
  activeTemps().remove(listed);
  return st;
}

}  // namespace pelterra::platform
