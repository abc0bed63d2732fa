// The zip container: an immutable reader over one in-memory archive, and a
// writer that builds an archive in memory.
//
// Reader: the central directory is parsed once by Reader::open; afterwards
// the reader is never changed, so any number of threads may read entries at
// once without a lock. It reads the archive where it lies: either sharing
// ownership of a string, or over a borrowed view whose owner is kept alive
// by a handle the reader holds (or, with no handle, by the caller for as
// long as the reader is used). The archive is never copied. Every length and offset read from
// the archive is checked against the buffer before use, declared counts are
// checked against the bytes that remain before anything is allocated, and an
// entry may not inflate to more than ReaderOptions::maxEntrySize bytes.
//
// Writer: entries are added whole (the data is in memory), compressed with
// Deflate or stored, or copied raw from another archive; finish() appends the
// central directory. ZIP64 records are written when a size, an offset or the
// entry count needs them. A Writer is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/deflate.h"
#include "util/byte_chain.h"
#include "util/result.h"
#include "util/shared_bytes.h"

namespace pelterra::zip {

// Compression methods this container reads and writes.
inline constexpr std::uint16_t kStore = 0;
inline constexpr std::uint16_t kDeflate = 8;

// General-purpose flag bits that the reader and writer look at.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

// Extra-field header ids.
inline constexpr std::uint16_t kExtraZip64 = 0x0001;
inline constexpr std::uint16_t kExtraTimestamp = 0x5455;

// DOS date and time of 1980-01-01 00:00:00, the earliest the format can hold.
inline constexpr std::uint16_t kDosEpochDate = (0 << 9) | (1 << 5) | 1;

// The fields of one entry as the central directory holds them. Sizes are the
// true 64-bit values (taken from the ZIP64 extra field when the 32-bit fields
// say so); `extra` is the central directory's extra field as stored, ZIP64
// block included.
struct FileHeader {
  std::string name;
  std::string comment;
  std::string extra;
  std::uint16_t versionMadeBy = 20;
  std::uint16_t versionNeeded = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = kDeflate;
  std::uint16_t modTime = 0;              // DOS time: hour << 11 | minute << 5 | second / 2
  std::uint16_t modDate = kDosEpochDate;  // DOS date: (year - 1980) << 9 | month << 5 | day
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint16_t internalAttr = 0;
  std::uint32_t externalAttr = 0;

  // Writer only: when set, an extended-timestamp extra field with this Unix
  // time (seconds) is added to both headers. Ignored by Writer::copy.
  std::optional<std::int64_t> modified;

  bool isDir() const { return !name.empty() && name.back() == '/'; }
};

// One central-directory record of an opened archive.
struct Entry : FileHeader {
  std::uint64_t localHeaderOffset = 0;  // as stored (relative to the archive's start)
  std::uint32_t diskNumber = 0;
};

// DOS date and time fields from calendar values (local time is the caller's
// business). Years before 1980 give 1980-01-01 00:00:00; seconds are halved.
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = kDosEpochDate;
};
DosTime dosTime(int year, int month, int day, int hour, int minute, int second);

// The DOS fields of `unixSeconds` in the user's time zone.
DosTime localDosTime(std::int64_t unixSeconds);

// A new deflated entry named `name`, dated `unixSeconds`: DOS local time
// plus an extended timestamp (unzip tools show a zero DOS date as month 0
// and extract with a 1979 date). Flagged UTF-8 when its name needs it.
FileHeader freshEntry(std::string name, std::int64_t unixSeconds);

// Finds the extended-timestamp field in an extra field and gives its
// modification time (Unix seconds), if it has one.
std::optional<std::int64_t> extendedModTime(std::string_view extra);

// `extra` without the blocks whose id is `id`. Malformed trailing bytes are kept.
std::string removeExtraBlock(std::string_view extra, std::uint16_t id);

struct ReaderOptions {
  // The most one entry may inflate to. Larger declared sizes fail to read
  // instead of allocating (a zip bomb declares sizes it cannot back).
  std::uint64_t maxEntrySize = 512ull << 20;
  const deflate::Codec* codec = nullptr;  // nullptr: deflate::defaultCodec()
  // Entries copied with copy() whose data is at least this long are not
  // copied but borrowed from the source archive (see finishChain); 0 copies
  // everything.
  std::size_t borrowFrom = 0;
};

class Reader {
 public:
  // An empty archive (no entries, no bytes); useful as a placeholder.
  Reader();

  // Parses the end record and central directory of `bytes`. Entries are kept
  // in directory order, duplicates included. Errors describe what is wrong
  // with the archive ("no zip end-of-directory record found", ...).
  [[nodiscard]] static Result<Reader> open(std::shared_ptr<const std::string> bytes, const ReaderOptions& options = {});
  // The same over bytes as they lie in memory: their owner handle is kept
  // for the life of the reader (and of its copies); with no owner, the
  // caller keeps the bytes alive while the reader is used.
  [[nodiscard]] static Result<Reader> open(SharedBytes bytes, const ReaderOptions& options = {});

  const std::vector<Entry>& entries() const { return entries_; }
  std::string_view comment() const { return comment_; }
  // The whole archive as given to open().
  std::string_view bytes() const;
  // The archive with its owner handle (null for a caller-owned view).
  SharedBytes shared() const { return SharedBytes(keepAlive_, bytes_); }
  bool zip64() const { return zip64_; }

  // Reads one entry whole: local header, Store or Deflate, size and CRC
  // checks, and the data descriptor's CRC when the entry has one. `entry`
  // must be one of entries(). Safe to call from many threads at once.
  [[nodiscard]] Result<std::string> read(const Entry& entry) const;

  // The entry's compressed bytes exactly as stored, and its local header's
  // extra field: what a raw copy needs. Views into bytes().
  struct RawEntry {
    std::string_view data;
    std::string_view localExtra;
  };
  [[nodiscard]] Result<RawEntry> raw(const Entry& entry) const;

 private:
  std::string_view bytes_;
  std::shared_ptr<const void> keepAlive_;
  std::vector<Entry> entries_;
  std::string comment_;
  std::uint64_t base_ = 0;  // bytes before the archive proper (self-extractor stubs)
  bool zip64_ = false;
  ReaderOptions options_;
};

struct WriterOptions {
  int level = 6;                          // Deflate level, 0 to 9
  bool forceZip64 = false;                // write ZIP64 records even where 32 bits would do
  const deflate::Codec* codec = nullptr;  // nullptr: deflate::defaultCodec()
  // Entries copied with copy() whose data is at least this long are not
  // copied but borrowed from the source archive (see finishChain); 0 copies
  // everything.
  std::size_t borrowFrom = 0;
};

class Writer {
 public:
  explicit Writer(WriterOptions options = {});

  // Adds an entry holding `data`, compressed with header.method (kStore or
  // kDeflate). The CRC and both sizes are computed; the data-descriptor flag
  // is cleared (the sizes are known up front); versionNeeded is raised to
  // what the entry needs. The other fields are written as given; `modified`
  // adds an extended timestamp (any such block in header.extra is replaced).
  [[nodiscard]] Status add(const FileHeader& header, std::string_view data);

  // Adds an entry whose compressed bytes are already made: header.crc32 and
  // both sizes must describe `compressed`, and header.method say how it was
  // compressed. `localExtra` is the local header's extra field (the central
  // one is header.extra). A set data-descriptor flag is kept and a
  // descriptor written after the data.
  [[nodiscard]] Status addRaw(const FileHeader& header, std::string_view compressed, std::string_view localExtra);

  // Copies an entry of `from` unchanged: header fields, both extra fields
  // and compressed data (ZIP64 blocks are rewritten for the new offsets).
  [[nodiscard]] Status copy(const Reader& from, const Entry& entry);

  void setComment(std::string comment) { comment_ = std::move(comment); }
  std::size_t size() const { return out_.size() + borrowed_; }
  // Makes room for an archive of about `bytes` bytes up front, so that a
  // large rebuild does not copy its output each time the buffer grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  // Appends the central directory and end records and hands over the
  // archive. The writer is empty afterwards.
  [[nodiscard]] Result<std::string> finish();

  // The same as finish(), with the data of borrowed entries left in the
  // source archives: the chain is valid while they are.
  [[nodiscard]] Result<ByteChain> finishChain();

 private:
  struct Written {
    FileHeader header;
    std::uint64_t offset;
  };
  Status writeEntry(FileHeader header, std::string_view compressed, std::string_view localExtra, bool mayBorrow);

  WriterOptions options_;
  std::string out_;
  std::vector<std::pair<std::size_t, std::string_view>> splices_;  // borrowed data and where it goes in out_
  std::size_t borrowed_ = 0;
  std::vector<Written> written_;
  std::string comment_;
};

// The smallest valid archive: an end record and nothing else.
std::string emptyArchive();

}  // namespace pelterra::zip
