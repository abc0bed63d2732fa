// Small fixtures shared by the tests of src/files and src/opening: temporary folders, whole
// file reads and writes, running a command, building PNGs and archives.
// (Other parts' tests use them too.)
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/zip.h"
#include "test_util.h"

namespace pelterra::testing {

namespace fs = std::filesystem;

using TempDir = ::testutil::TempDir;

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; gives its exit status.
inline int run(const std::string& command) {
#ifdef _WIN32
  // cmd /c drops the outer pair of quotes when the line starts with one.
  int rc = std::system(("\"" + command + "\"").c_str());
  return rc;
#else
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
}

// Runs a shell command; gives what it printed (standard error included), or
// nullopt with a test failure when it fails.
inline std::optional<std::string> runOutput(const std::string& command) {
#ifdef _WIN32
  FILE* pipe = _popen((command + " 2>&1").c_str(), "rb");
#else
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
#endif
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
#ifdef _WIN32
  if (_pclose(pipe) != 0) {
#else
  if (pclose(pipe) != 0) {
#endif
    ADD_FAILURE() << command << " failed:\n" << out;
    return std::nullopt;
  }
  return out;
}

// Whether javac and java can be run here.
inline bool haveJava() {
  return std::system("javac -version >/dev/null 2>&1") == 0 && std::system("java -version >/dev/null 2>&1") == 0;
}

inline std::string shellQuote(const std::string& s) {
#ifdef _WIN32
  // cmd.exe: double quotes, with inner ones escaped for the program's own
  // argument parsing.
  std::string quoted = "\"";
  for (char c : s) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
#else
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
#endif
}

// How a command ended and what it wrote to standard output and error.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs `program` with `args` (already quoted for the shell), its two output
// streams kept in files in `dir`.
inline Outcome runCaptured(const TempDir& dir, const std::string& program, const std::string& args) {
  auto out = dir / "stdout", err = dir / "stderr";
  int status =
      run(shellQuote(program) + " " + args + " >" + shellQuote(out.string()) + " 2>" + shellQuote(err.string()));
  return {status, readFile(out), readFile(err)};
}

// The corpus folder: $PELTERRA_CORPUS, else ../shared/corpus beside the repository.
inline fs::path corpusDir() {
  if (const char* env = std::getenv("PELTERRA_CORPUS"); env && *env) return env;
  return fs::path(PELTERRA_SOURCE_DIR) / ".." / "shared" / "corpus";
}

inline void putBE32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A box by its low and high corners (model space, +y up).
using BoxCorners = std::pair<std::array<double, 3>, std::array<double, 3>>;

// Where a player's head, body, left arm and left leg stand.
inline const BoxCorners kPlayerHead{{-4, 24, -4}, {4, 32, 4}};
inline const BoxCorners kPlayerBody{{-4, 12, -2}, {4, 24, 2}};
inline const BoxCorners kPlayerArm{{4, 12, -2}, {8, 24, 2}};
inline const BoxCorners kPlayerLeg{{0, 0, -2}, {4, 12, 2}};

// Quad-model records, comma-separated numbers for a "quads" list: one quad
// per box, bone i reaching across boxes[i] from corner to corner.
inline std::string boxRecords(const std::vector<BoxCorners>& boxes) {
  std::string out;
  auto num = [&](double v) {
    if (!out.empty()) out += ',';
    std::ostringstream s;
    s << v;
    out += s.str();
  };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const auto& [lo, hi] = boxes[i];
    num(static_cast<double>(i));
    const std::array<std::array<double, 3>, 4> corners = {{lo, {hi[0], lo[1], lo[2]}, hi, {lo[0], hi[1], hi[2]}}};
    for (const auto& c : corners) {
      for (double v : c) num(v);
      num(0);
      num(0);
    }
    num(0);
    num(0);
    num(-1);
  }
  return out;
}

// Appends one PNG chunk (length, type, data, CRC) to `out`.
inline void putPngChunk(std::string& out, const std::string& type, const std::string& data) {
  putBE32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  putBE32(out, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A valid RGBA PNG of the given size; `seed` varies the pixels so that
// different seeds give different bytes.
inline std::string makePng(std::uint32_t w, std::uint32_t h, std::uint8_t seed = 0) {
  const auto chunk = putPngChunk;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  putBE32(ihdr, w);
  putBE32(ihdr, h);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  std::string raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w * 4; ++x) raw.push_back(static_cast<char>((x * 7 + y * 13 + seed) & 0xff));
  }
  uLongf n = compressBound(raw.size());
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(n);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// A PNG of any colour type and bit depth from its scanlines as stored
// (each row's filter byte included, passes one after another when
// `interlaced`), with `chunks` (type, data) placed before the image data,
// which is split over two chunks as encoders do for large images.
inline std::string pngFromScanlines(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour,
                                    bool interlaced, const std::string& scanlines,
                                    const std::vector<std::pair<std::string, std::string>>& chunks = {}) {
  const auto chunk = putPngChunk;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  putBE32(ihdr, w);
  putBE32(ihdr, h);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(colour);
  ihdr += std::string("\x00\x00", 2);
  ihdr += static_cast<char>(interlaced ? 1 : 0);
  chunk(png, "IHDR", ihdr);
  for (const auto& [type, data] : chunks) chunk(png, type, data);
  uLongf n = compressBound(scanlines.size());
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(scanlines.data()), scanlines.size(),
            9);
  z.resize(n);
  chunk(png, "IDAT", z.substr(0, z.size() / 2));
  chunk(png, "IDAT", z.substr(z.size() / 2));
  chunk(png, "IEND", "");
  return png;
}

// An archive of the given entries (in this order), all deflated.
inline std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::Writer w;
  for (const auto& [name, data] : entries) {
    zip::FileHeader h;
    h.name = name;
    h.method = zip::kDeflate;
    auto st = w.add(h, data);
    if (!st) std::abort();
  }
  auto out = w.finish();
  if (!out) std::abort();
  return *out;
}

}  // namespace pelterra::testing
