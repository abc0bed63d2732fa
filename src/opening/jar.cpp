#include "opening/jar.h"

#include "opening/blockbench.h"
#include "opening/budget.h"
#include "opening/model_pack.h"
#include "util/text.h"

namespace pelterra {

OpenedKind Jar::kind() const {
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
  Raw = std::move(bytes);
  zr = std::move(*r);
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
  if (added) jar.order.push_back(path);
  it->second = std::move(bytes);
}

void applyInnerBBMeta(Jar& jar) {
  for (ModelInfo& m : jar.Catalog.Models) {
    auto meta = jar.bbMeta.find(m.ID);
    if (meta == jar.bbMeta.end() || m.Path.find("/pelterra_bbmodels/") == std::string::npos) continue;
    const std::string& base = meta->second.base;
    m.Display = titleCase(base);
    if (m.ID.starts_with("scene_")) {
      m.Category = "scene";
      std::string_view rest = base;
      if (rest.starts_with("scene_")) rest.remove_prefix(6);
      m.Display = "Scene \u00b7 " + titleCase(rest);
    } else if (meta->second.humanoid) {
      m.Humanoid = true;
      m.Category = "character";
    }
    if (meta->second.design) m.Category = "bbmodel";
  }
  sortModels(jar.Catalog);
}

Result<std::shared_ptr<Jar>> buildJarRecord(std::string name, SharedBytes bytes) {
  auto jar = std::make_shared<Jar>();
  jar->FileName = std::move(name);
  if (Status st = jar->loadZip(std::move(bytes), true); !st)
    return fail("this is not a valid .jar / zip file: " + st.error().text);
  OpenBudget budget;
  loadInnerBBModels(*jar, &budget);
  jar->Catalog = buildCatalog(*jar, budget);
  applyInnerBBMeta(*jar);
  if (jar->Catalog.Textures.empty()) return fail("no textures (assets/*/textures/*.png) were found in this jar");
  return jar;
}

Result<std::shared_ptr<const Jar>> OpenJar(std::string name, SharedBytes bytes) {
  Result<std::shared_ptr<Jar>> built = buildJarRecord(std::move(name), std::move(bytes));
  if (!built) return std::unexpected(built.error());
  return std::shared_ptr<const Jar>(std::move(*built));
}

Result<std::shared_ptr<const Jar>> OpenJar(std::string name, std::string bytes) {
  return OpenJar(std::move(name), SharedBytes::of(std::move(bytes)));
}

}  // namespace pelterra
