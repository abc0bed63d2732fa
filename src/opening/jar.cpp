/*
 * Looks up the entries and models of an opened file by name, and fills its tables while it is
 * built. loadZip indexes the archive and addVirtual lays in-memory entries over it; Read then
 * tries the virtual entries before that index, while readStored uses the index alone.
 */
#include "opening/jar.h"

namespace pelterra {

OpenedKind Jar::kind() const {
  // `BB` is tested first, so it decides even if `pack` is also set.
  if (BB) return OpenedKind::Blockbench;
  if (pack) return pack->zip ? OpenedKind::ModelsZip : OpenedKind::ModelFolder;
  return OpenedKind::ModJar;
}

const bbInnerMeta* Jar::innerModel(const std::string& id) const {
  auto it = bbMeta.find(id);
  return it == bbMeta.end() ? nullptr : &it->second;
}

const std::string* Jar::bbsSource(const std::string& id) const {
  auto it = bbsSrc.find(id);
  return it == bbsSrc.end() ? nullptr : &it->second;
}

Result<std::string> Jar::readStored(std::string_view path) const {
  const zip::Entry* e = entry(path);
  if (!e) return fail("not found: " + std::string(path));
  return zr.read(*e);
}

Result<std::string> Jar::Read(std::string_view path) const {
  if (auto v = virtuals.find(path); v != virtuals.end()) return v->second;
  const zip::Entry* e = entry(path);
  if (!e) return fail("not found: " + std::string(path));
  if (e->isDir()) return std::string();
  return zr.read(*e);
}

const zip::Entry* Jar::entry(std::string_view name) const {
  auto it = files.find(name);
  return it == files.end() ? nullptr : it->second;
}

Status Jar::loadZip(SharedBytes bytes, bool listInOrder) {
  Result<zip::Reader> r = zip::Reader::open(bytes);
  if (!r) return std::unexpected(r.error());
  // Nothing is changed before the open has succeeded, so a failed call leaves the record as it
  // was.
  Raw = std::move(bytes);
  zr = std::move(*r);
  // The old pointers led into the replaced reader's entries; the index is refilled only once `zr`
  // is in its final place.
  files.clear();
  files.reserve(zr.entries().size());
  if (listInOrder) order.reserve(order.size() + zr.entries().size());
  for (const zip::Entry& e : zr.entries()) {
    files.insert_or_assign(e.name, &e);
    if (listInOrder) order.push_back(e.name);
  }
  return {};
}

void addVirtual(Jar& jar, const std::string& path, std::string bytes) {
  auto [it, added] = jar.virtuals.try_emplace(path);
  // Refiling a path keeps its first position. Only `virtuals` is checked, so a path shadowing a
  // listed zip entry appears twice in `order`.
  if (added) jar.order.push_back(path);
  it->second = std::move(bytes);
}

}  // namespace pelterra
