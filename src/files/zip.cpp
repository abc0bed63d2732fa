#include "files/zip.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "util/text.h"

namespace pelterra::zip {
namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;

constexpr std::size_t kLocalLen = 30;
constexpr std::size_t kCentralLen = 46;
constexpr std::size_t kEndLen = 22;
constexpr std::size_t kEnd64Len = 56;
constexpr std::size_t kEnd64LocatorLen = 20;

constexpr std::uint16_t kMax16 = 0xffff;
constexpr std::uint32_t kMax32 = 0xffffffff;

// Deflate cannot expand one input byte into more than 1032 output bytes; a
// declared size beyond that ratio is a lie, and is refused before allocating.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Bounds-checked little-endian reads. A read past the end yields zeros and
// marks the cursor bad; callers check ok() after a group of reads.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : b_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t left() const { return b_.size() - pos_; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }

  std::string_view bytes(std::size_t n) {
    if (n > left()) {
      ok_ = false;
      pos_ = b_.size();
      return {};
    }
    std::string_view out = b_.substr(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::uint64_t take(std::size_t n) {
    if (n > left()) {
      ok_ = false;
      pos_ = b_.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(b_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
  }

  std::string_view b_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::uint32_t peek32(std::string_view b, std::uint64_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  Cursor c(b.substr(static_cast<std::size_t>(at), 4));
  return c.u32();
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Walks the blocks of an extra field: id, size, data.
template <class Visit>
void forEachExtraBlock(std::string_view extra, Visit visit) {
  Cursor c(extra);
  while (c.left() >= 4) {
    std::uint16_t id = c.u16();
    std::uint16_t size = c.u16();
    std::string_view data = c.bytes(size);
    if (!c.ok()) return;
    if (!visit(id, data)) return;
  }
}

std::string named(const std::string& name, std::string_view what) { return fmt::format("{}: {}", quote(name), what); }

const deflate::Codec& codecOr(const deflate::Codec* c) { return c ? *c : deflate::defaultCodec(); }

// Fills the sizes and offset that the 32-bit fields mark as saturated from
// the entry's ZIP64 extra block.
Status readZip64Extra(Entry& e, bool needU, bool needC, bool needOffset, bool needDisk) {
  if (!needU && !needC && !needOffset && !needDisk) return {};
  bool found = false, complete = false;
  forEachExtraBlock(e.extra, [&](std::uint16_t id, std::string_view data) {
    if (id != kExtraZip64) return true;
    found = true;
    Cursor c(data);
    if (needU) e.uncompressedSize = c.u64();
    if (needC) e.compressedSize = c.u64();
    if (needOffset) e.localHeaderOffset = c.u64();
    if (needDisk) e.diskNumber = c.u32();
    complete = c.ok();
    return false;
  });
  if (!found || !complete) return fail(named(e.name, "ZIP64 extra field is missing or too short"));
  return {};
}

}  // namespace

DosTime localDosTime(std::int64_t unixSeconds) {
  platform::LocalTime t = platform::localTime(unixSeconds);
  return dosTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

FileHeader freshEntry(std::string name, std::int64_t unixSeconds) {
  DosTime dos = localDosTime(unixSeconds);
  FileHeader h;
  h.method = kDeflate;
  h.modTime = dos.time;
  h.modDate = dos.date;
  h.modified = unixSeconds;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      h.flags |= kFlagUtf8;
      break;
    }
  }
  h.name = std::move(name);
  return h;
}

DosTime dosTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return {};
  if (year > 2107) year = 2107;
  DosTime t;
  t.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (std::clamp(month, 1, 12) << 5) | std::clamp(day, 1, 31));
  t.time = static_cast<std::uint16_t>((std::clamp(hour, 0, 23) << 11) | (std::clamp(minute, 0, 59) << 5) |
                                      (std::clamp(second, 0, 59) / 2));
  return t;
}

std::optional<std::int64_t> extendedModTime(std::string_view extra) {
  std::optional<std::int64_t> out;
  forEachExtraBlock(extra, [&](std::uint16_t id, std::string_view data) {
    if (id != kExtraTimestamp) return true;
    Cursor c(data);
    std::uint8_t flags = c.u8();
    std::uint32_t mtime = c.u32();
    if (c.ok() && (flags & 1)) out = static_cast<std::int32_t>(mtime);
    return false;
  });
  return out;
}

std::string removeExtraBlock(std::string_view extra, std::uint16_t id) {
  std::string out;
  Cursor c(extra);
  std::size_t consumed = 0;
  while (c.left() >= 4) {
    std::uint16_t blockId = c.u16();
    std::uint16_t size = c.u16();
    std::string_view data = c.bytes(size);
    if (!c.ok()) break;
    std::size_t len = 4 + data.size();
    if (blockId != id) out.append(extra.substr(consumed, len));
    consumed += len;
  }
  out.append(extra.substr(consumed));
  return out;
}

// ---------------------------------------------------------------- reader

Reader::Reader() = default;

std::string_view Reader::bytes() const { return bytes_; }

Result<Reader> Reader::open(std::shared_ptr<const std::string> bytesPtr, const ReaderOptions& options) {
  return open(SharedBytes(std::move(bytesPtr)), options);
}

Result<Reader> Reader::open(SharedBytes shared, const ReaderOptions& options) {
  const std::string_view b = shared.view;
  const std::uint64_t size = b.size();
  if (size < kEndLen) return fail("no zip end-of-directory record found (the data is too short)");

  // The end record sits at the end, followed only by the archive comment.
  std::uint64_t endPos = 0;
  bool foundEnd = false;
  std::uint64_t lowest = size - kEndLen > kMax16 ? size - kEndLen - kMax16 : 0;
  for (std::uint64_t p = size - kEndLen + 1; p-- > lowest;) {
    if (b[p] != 'P' || peek32(b, p) != kEndSig) continue;
    Cursor c(b.substr(static_cast<std::size_t>(p) + 20, 2));
    std::uint64_t commentLen = c.u16();
    if (p + kEndLen + commentLen <= size) {
      endPos = p;
      foundEnd = true;
      break;
    }
  }
  if (!foundEnd) return fail("no zip end-of-directory record found");

  Reader r;
  r.options_ = options;
  Cursor end(b.substr(static_cast<std::size_t>(endPos) + 4));
  end.u16();  // this disk
  end.u16();  // disk with the directory
  end.u16();  // entries on this disk
  std::uint64_t count = end.u16();
  std::uint64_t dirSize = end.u32();
  std::uint64_t dirOffset = end.u32();
  std::uint16_t commentLen = end.u16();
  r.comment_ = std::string(end.bytes(commentLen));

  // The directory ends where the end record (or its ZIP64 twin) begins.
  std::uint64_t dirEnd = endPos;
  if (count == kMax16 || dirSize == kMax32 || dirOffset == kMax32) {
    if (endPos >= kEnd64LocatorLen && peek32(b, endPos - kEnd64LocatorLen) == kEnd64LocatorSig) {
      Cursor loc(b.substr(static_cast<std::size_t>(endPos - kEnd64LocatorLen) + 4));
      loc.u32();
      std::uint64_t end64 = loc.u64();
      if (end64 > endPos - kEnd64LocatorLen || endPos - kEnd64LocatorLen - end64 < kEnd64Len ||
          peek32(b, end64) != kEnd64Sig)
        return fail("the ZIP64 end-of-directory record is missing or outside the data");
      Cursor e64(b.substr(static_cast<std::size_t>(end64) + 4, kEnd64Len - 4));
      e64.u64();  // record size
      e64.u16();  // version made by
      e64.u16();  // version needed
      e64.u32();  // this disk
      e64.u32();  // disk with the directory
      e64.u64();  // entries on this disk
      count = e64.u64();
      dirSize = e64.u64();
      dirOffset = e64.u64();
      dirEnd = end64;
      r.zip64_ = true;
    }
  }

  // Bytes in front of the archive (a self-extractor stub) shift every offset.
  if (dirSize > dirEnd || dirOffset > dirEnd - dirSize)
    return fail("the zip central directory lies outside the data (truncated or damaged archive)");
  std::uint64_t base = dirEnd - dirSize - dirOffset;
  if (base > 0 && peek32(b, dirOffset) == kCentralSig) base = 0;
  r.base_ = base;
  std::uint64_t dirStart = base + dirOffset;
  if (dirStart > dirEnd || dirEnd - dirStart < dirSize)
    return fail("the zip central directory lies outside the data (truncated or damaged archive)");

  // Every record takes at least 46 bytes, which bounds what a count may claim.
  r.entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, dirSize / kCentralLen)));
  Cursor dir(b.substr(static_cast<std::size_t>(dirStart), static_cast<std::size_t>(dirSize)));
  while (dir.left() >= 4) {
    Cursor probe = dir;
    if (probe.u32() != kCentralSig) break;
    dir.u32();
    Entry e;
    e.versionMadeBy = dir.u16();
    e.versionNeeded = dir.u16();
    e.flags = dir.u16();
    e.method = dir.u16();
    e.modTime = dir.u16();
    e.modDate = dir.u16();
    e.crc32 = dir.u32();
    e.compressedSize = dir.u32();
    e.uncompressedSize = dir.u32();
    std::uint16_t nameLen = dir.u16();
    std::uint16_t extraLen = dir.u16();
    std::uint16_t entryCommentLen = dir.u16();
    e.diskNumber = dir.u16();
    e.internalAttr = dir.u16();
    e.externalAttr = dir.u32();
    e.localHeaderOffset = dir.u32();
    e.name = std::string(dir.bytes(nameLen));
    e.extra = std::string(dir.bytes(extraLen));
    e.comment = std::string(dir.bytes(entryCommentLen));
    if (!dir.ok()) return fail("the zip central directory is truncated");
    Status z64 = readZip64Extra(e, e.uncompressedSize == kMax32, e.compressedSize == kMax32,
                                e.localHeaderOffset == kMax32, e.diskNumber == kMax16);
    if (!z64) return std::unexpected(z64.error());
    r.entries_.push_back(std::move(e));
  }
  // Old writers wrap the 16-bit count past 65,535 entries; accept that.
  std::uint64_t found = r.entries_.size();
  bool countMatches = r.zip64_ ? found == count : (found & kMax16) == count;
  if (!countMatches)
    return fail(fmt::format("the zip central directory holds {} entries but its end record says {}", found, count));
  r.bytes_ = b;
  r.keepAlive_ = std::move(shared.owner);
  return r;
}

Result<Reader::RawEntry> Reader::raw(const Entry& e) const {
  std::string_view b = bytes_;
  const std::uint64_t size = b.size();
  if (e.localHeaderOffset > size - std::min<std::uint64_t>(size, base_) ||
      size - base_ - e.localHeaderOffset < kLocalLen)
    return fail(named(e.name, "local header lies outside the archive"));
  std::uint64_t at = base_ + e.localHeaderOffset;
  Cursor local(b.substr(static_cast<std::size_t>(at), kLocalLen));
  if (local.u32() != kLocalSig) return fail(named(e.name, "bad local header signature"));
  for (int i = 0; i < 11; ++i) local.u16();  // fields the central directory already gave
  std::uint16_t nameLen = local.u16();
  std::uint16_t extraLen = local.u16();
  std::uint64_t dataStart = at + kLocalLen + nameLen + extraLen;
  if (dataStart > size) return fail(named(e.name, "local header runs past the end of the archive"));
  if (size - dataStart < e.compressedSize) return fail(named(e.name, "data runs past the end of the archive"));
  RawEntry out;
  out.localExtra = b.substr(static_cast<std::size_t>(at + kLocalLen + nameLen), extraLen);
  out.data = b.substr(static_cast<std::size_t>(dataStart), static_cast<std::size_t>(e.compressedSize));
  return out;
}

Result<std::string> Reader::read(const Entry& e) const {
  if (e.flags & kFlagEncrypted) return fail(named(e.name, "encrypted entries are not supported"));
  Result<RawEntry> raw = this->raw(e);
  if (!raw) return std::unexpected(raw.error());
  const deflate::Codec& codec = codecOr(options_.codec);

  std::string out;
  if (e.method == kStore) {
    if (e.compressedSize != e.uncompressedSize)
      return fail(named(e.name, "stored entry has different compressed and uncompressed sizes"));
    out.assign(raw->data);
  } else if (e.method == kDeflate) {
    if (e.uncompressedSize > options_.maxEntrySize)
      return fail(named(e.name, fmt::format("entry is too large to open ({} bytes; the limit is {} bytes)",
                                            e.uncompressedSize, options_.maxEntrySize)));
    if (e.uncompressedSize / kMaxDeflateRatio > e.compressedSize)
      return fail(named(e.name, "declared size is impossible for its compressed data"));
    Result<std::string> inflated = codec.decompress(raw->data, static_cast<std::size_t>(e.uncompressedSize));
    if (!inflated) return fail(named(e.name, inflated.error().text));
    out = std::move(*inflated);
  } else {
    return fail(named(e.name, fmt::format("unsupported compression method {}", e.method)));
  }

  if (codec.crc32(0, out) != e.crc32) return fail(named(e.name, "checksum mismatch"));
  if (e.flags & kFlagDataDescriptor) {
    std::string_view b = bytes_;
    std::uint64_t at = static_cast<std::uint64_t>(raw->data.data() - b.data()) + raw->data.size();
    if (peek32(b, at) == kDescriptorSig) at += 4;
    if (at > b.size() || b.size() - at < 4) return fail(named(e.name, "data descriptor is missing"));
    if (peek32(b, at) != e.crc32) return fail(named(e.name, "checksum mismatch in the data descriptor"));
  }
  return out;
}

// ---------------------------------------------------------------- writer

Writer::Writer(WriterOptions options) : options_(options) {}

Status Writer::add(const FileHeader& header, std::string_view data) {
  const deflate::Codec& codec = codecOr(options_.codec);
  FileHeader h = header;
  h.flags &= static_cast<std::uint16_t>(~(kFlagDataDescriptor | kFlagEncrypted));
  std::string compressed;
  std::string_view body = data;
  if (h.method == kDeflate) {
    Result<std::string> c = codec.compress(data, options_.level);
    if (!c) return fail(named(h.name, c.error().text));
    compressed = std::move(*c);
    body = compressed;
    h.versionNeeded = std::max<std::uint16_t>(h.versionNeeded, 20);
  } else if (h.method == kStore) {
    h.versionNeeded = std::max<std::uint16_t>(h.versionNeeded, 10);
  } else {
    return fail(named(h.name, fmt::format("cannot compress with method {}", h.method)));
  }
  h.crc32 = codec.crc32(0, data);
  h.uncompressedSize = data.size();
  h.compressedSize = body.size();
  if (h.modified) {
    h.extra = removeExtraBlock(h.extra, kExtraTimestamp);
    if (*h.modified >= std::numeric_limits<std::int32_t>::min() &&
        *h.modified <= std::numeric_limits<std::int32_t>::max()) {
      put16(h.extra, kExtraTimestamp);
      put16(h.extra, 5);
      h.extra.push_back(1);  // flags: modification time present
      put32(h.extra, static_cast<std::uint32_t>(static_cast<std::int32_t>(*h.modified)));
    }
  }
  std::string localExtra = h.extra;
  return writeEntry(std::move(h), body, localExtra, false);
}

Status Writer::addRaw(const FileHeader& header, std::string_view compressed, std::string_view localExtra) {
  if (header.compressedSize != compressed.size())
    return fail(named(header.name, "compressed size does not match the data"));
  return writeEntry(header, compressed, localExtra, false);
}

Status Writer::copy(const Reader& from, const Entry& entry) {
  Result<Reader::RawEntry> raw = from.raw(entry);
  if (!raw) return std::unexpected(raw.error());
  FileHeader h = entry;
  h.modified.reset();
  return writeEntry(std::move(h), raw->data, raw->localExtra, true);
}

Status Writer::writeEntry(FileHeader h, std::string_view compressed, std::string_view localExtraIn, bool mayBorrow) {
  if (h.name.size() > kMax16) return fail(named(h.name, "entry name is too long for a zip archive"));
  if (h.comment.size() > kMax16) return fail(named(h.name, "entry comment is too long for a zip archive"));
  // ZIP64 blocks describe offsets in the old archive; fresh ones are made here.
  h.extra = removeExtraBlock(h.extra, kExtraZip64);
  std::string localExtra = removeExtraBlock(localExtraIn, kExtraZip64);

  const bool descriptor = h.flags & kFlagDataDescriptor;
  const bool sizes64 = options_.forceZip64 || h.compressedSize >= kMax32 || h.uncompressedSize >= kMax32;
  const std::uint64_t offset = size();
  std::string z64;
  if (sizes64) {
    put16(z64, kExtraZip64);
    put16(z64, 16);
    put64(z64, descriptor ? 0 : h.uncompressedSize);
    put64(z64, descriptor ? 0 : h.compressedSize);
  }
  if (z64.size() + localExtra.size() > kMax16) return fail(named(h.name, "extra field is too long for a zip archive"));
  std::uint16_t needed = sizes64 ? std::max<std::uint16_t>(h.versionNeeded, 45) : h.versionNeeded;

  put32(out_, kLocalSig);
  put16(out_, needed);
  put16(out_, h.flags);
  put16(out_, h.method);
  put16(out_, h.modTime);
  put16(out_, h.modDate);
  if (descriptor) {
    put32(out_, 0);
    put32(out_, sizes64 ? kMax32 : 0);
    put32(out_, sizes64 ? kMax32 : 0);
  } else {
    put32(out_, h.crc32);
    put32(out_, sizes64 ? kMax32 : static_cast<std::uint32_t>(h.compressedSize));
    put32(out_, sizes64 ? kMax32 : static_cast<std::uint32_t>(h.uncompressedSize));
  }
  put16(out_, static_cast<std::uint16_t>(h.name.size()));
  put16(out_, static_cast<std::uint16_t>(z64.size() + localExtra.size()));
  out_ += h.name;
  out_ += z64;
  out_ += localExtra;
  if (mayBorrow && options_.borrowFrom > 0 && compressed.size() >= options_.borrowFrom) {
    splices_.emplace_back(out_.size(), compressed);
    borrowed_ += compressed.size();
  } else {
    out_.append(compressed);
  }
  if (descriptor) {
    put32(out_, kDescriptorSig);
    put32(out_, h.crc32);
    if (sizes64) {
      put64(out_, h.compressedSize);
      put64(out_, h.uncompressedSize);
    } else {
      put32(out_, static_cast<std::uint32_t>(h.compressedSize));
      put32(out_, static_cast<std::uint32_t>(h.uncompressedSize));
    }
  }
  written_.push_back({std::move(h), offset});
  return {};
}

Result<std::string> Writer::finish() {
  Result<ByteChain> chain = finishChain();
  if (!chain) return std::unexpected(chain.error());
  return chain->take();
}

Result<ByteChain> Writer::finishChain() {
  const std::uint64_t dirOffset = size();
  for (const Written& w : written_) {
    const FileHeader& h = w.header;
    bool sizes64 = options_.forceZip64 || h.compressedSize >= kMax32 || h.uncompressedSize >= kMax32;
    bool offset64 = options_.forceZip64 || w.offset >= kMax32;
    std::string z64;
    if (sizes64 || offset64) {
      put16(z64, kExtraZip64);
      put16(z64, static_cast<std::uint16_t>((sizes64 ? 16 : 0) + (offset64 ? 8 : 0)));
      if (sizes64) {
        put64(z64, h.uncompressedSize);
        put64(z64, h.compressedSize);
      }
      if (offset64) put64(z64, w.offset);
    }
    if (z64.size() + h.extra.size() > kMax16) return fail(named(h.name, "extra field is too long for a zip archive"));
    std::uint16_t needed = (sizes64 || offset64) ? std::max<std::uint16_t>(h.versionNeeded, 45) : h.versionNeeded;
    put32(out_, kCentralSig);
    put16(out_, h.versionMadeBy);
    put16(out_, needed);
    put16(out_, h.flags);
    put16(out_, h.method);
    put16(out_, h.modTime);
    put16(out_, h.modDate);
    put32(out_, h.crc32);
    put32(out_, sizes64 ? kMax32 : static_cast<std::uint32_t>(h.compressedSize));
    put32(out_, sizes64 ? kMax32 : static_cast<std::uint32_t>(h.uncompressedSize));
    put16(out_, static_cast<std::uint16_t>(h.name.size()));
    put16(out_, static_cast<std::uint16_t>(z64.size() + h.extra.size()));
    put16(out_, static_cast<std::uint16_t>(h.comment.size()));
    put16(out_, 0);  // disk number
    put16(out_, h.internalAttr);
    put32(out_, h.externalAttr);
    put32(out_, offset64 ? kMax32 : static_cast<std::uint32_t>(w.offset));
    out_ += h.name;
    out_ += z64;
    out_ += h.extra;
    out_ += h.comment;
  }
  const std::uint64_t dirSize = size() - dirOffset;
  const std::uint64_t count = written_.size();
  if (comment_.size() > kMax16) return fail("the archive comment is too long for a zip archive");

  bool zip64 = options_.forceZip64 || count >= kMax16 || dirSize >= kMax32 || dirOffset >= kMax32;
  if (zip64) {
    const std::uint64_t end64 = size();
    put32(out_, kEnd64Sig);
    put64(out_, kEnd64Len - 12);
    put16(out_, 45);
    put16(out_, 45);
    put32(out_, 0);
    put32(out_, 0);
    put64(out_, count);
    put64(out_, count);
    put64(out_, dirSize);
    put64(out_, dirOffset);
    put32(out_, kEnd64LocatorSig);
    put32(out_, 0);
    put64(out_, end64);
    put32(out_, 1);
  }
  put32(out_, kEndSig);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, zip64 ? kMax16 : static_cast<std::uint16_t>(count));
  put16(out_, zip64 ? kMax16 : static_cast<std::uint16_t>(count));
  put32(out_, zip64 ? kMax32 : static_cast<std::uint32_t>(dirSize));
  put32(out_, zip64 ? kMax32 : static_cast<std::uint32_t>(dirOffset));
  put16(out_, static_cast<std::uint16_t>(comment_.size()));
  out_ += comment_;

  ByteChain image(std::move(out_));
  for (const auto& [at, bytes] : splices_) image.splice(at, bytes);
  out_.clear();
  splices_.clear();
  borrowed_ = 0;
  written_.clear();
  comment_.clear();
  return image;
}

std::string emptyArchive() {
  std::string out;
  put32(out, kEndSig);
  out.append(kEndLen - 4, '\0');
  return out;
}

}  // namespace pelterra::zip
