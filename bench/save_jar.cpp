// Saving a large mod jar with one replaced texture, in process.
//
//   save_jar JAR OUT    opens JAR, rebuilds it with one texture replaced and
//                       writes the result to OUT; prints key=value lines
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_util.h"
#include "opening/jar.h"
#include "opening/open.h"
#include "platform/files.h"
#include "write/rebuild.h"

using namespace pelterra;
using bench::Clock;
using bench::secondsSince;

namespace {

// User plus system time of this process so far: on a busy machine the wall
// clock also counts the time other processes ran.
double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: save_jar JAR OUT\n");
    return 2;
  }
  auto bytes = platform::readWholeFile(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().text.c_str());
    return 1;
  }
  const std::size_t size = bytes->size();
  auto jar = OpenJar("bench.jar", std::move(*bytes));
  if (!jar || (*jar)->Catalog.Textures.empty()) {
    std::fprintf(stderr, "%s\n", jar ? "no textures" : jar.error().text.c_str());
    return 1;
  }
  // The largest texture: the worst case for the one entry that is compressed.
  std::string path;
  std::int64_t largest = -1;
  for (const auto& [p, info] : (*jar)->Catalog.Textures) {
    if (info.Bytes > largest) {
      largest = info.Bytes;
      path = p;
    }
  }
  auto old = (*jar)->Read(path);
  if (!old) return 1;
  std::string fresh = *old;
  fresh.back() ^= 1;  // different bytes of the same size

  double cpu0 = cpuSeconds();
  auto t0 = Clock::now();
  auto built = BuildJar(**jar, {{path, fresh}});
  double buildSeconds = secondsSince(t0);
  double buildCpu = cpuSeconds() - cpu0;
  if (!built || built->replaced != 1) {
    std::fprintf(stderr, "%s\n", built ? "nothing replaced" : built.error().text.c_str());
    return 1;
  }
  cpu0 = cpuSeconds();
  t0 = Clock::now();
  if (!platform::writeWholeFile(argv[2], built->bytes.parts(), false)) return 1;
  double writeSeconds = secondsSince(t0);
  double writeCpu = cpuSeconds() - cpu0;
  t0 = Clock::now();
  if (!writeThroughTemp(argv[2], built->bytes)) return 1;
  double durableSeconds = secondsSince(t0);

  std::printf("jar_bytes=%zu\n", size);
  std::printf("out_bytes=%zu\n", built->bytes.size());
  std::printf("replaced_entry=%s\n", path.c_str());
  std::printf("build_seconds=%.6f\n", buildSeconds);
  std::printf("write_seconds=%.6f\n", writeSeconds);
  std::printf("build_cpu_seconds=%.6f\n", buildCpu);
  std::printf("write_cpu_seconds=%.6f\n", writeCpu);
  std::printf("write_durable_seconds=%.6f\n", durableSeconds);
  return 0;
}
