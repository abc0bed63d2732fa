/*
 * Checks an entry's declared size against its cap and the open's shared budget before reading it.
 * For parallel reads the work is split: spendInOrder first settles which paths the budget covers,
 * then readHeld reads them while a hold counts their bytes. Refusals leave notes that skippedNote
 * joins into one warning.
 */
#include "opening/size_caps.h"

#include <fmt/format.h>

#include "opening/jar.h"

namespace pelterra {

std::uint64_t declaredSize(const Jar& jar, std::string_view path) {
  if (auto v = jar.virtuals.find(path); v != jar.virtuals.end()) return v->second.size();
  const zip::Entry* e = jar.entry(path);
  return e ? e->uncompressedSize : 0;
}

std::string overBudgetNote(std::string_view path) {
  return fmt::format("{} (over what one open may read and keep)", path);
}

Result<std::string> readHeld(const Jar& jar, std::string_view path, std::uint64_t cap,
                             std::vector<std::string>* skipped, OpenBudget& budget,
                             std::optional<OpenBudget::Hold>& held) {
  std::uint64_t size = declaredSize(jar, path);
  // Called without a budget, since this path only refuses and writes the note.
  if (size > cap) return readCapped(jar, path, cap, skipped);
  held = budget.hold(size);
  return jar.Read(path);
}

std::vector<bool> spendInOrder(const Jar& jar, const std::vector<const std::string*>& paths,
                               const std::function<std::uint64_t(const std::string&)>& cap, OpenBudget& budget,
                               std::vector<std::string>& skipped) {
  std::vector<bool> allowed(paths.size(), true);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = *paths[i];
    if (jar.virtuals.contains(path)) continue;
    std::uint64_t size = declaredSize(jar, path);
    // An entry over its cap costs nothing and stays allowed here; the capped read refuses it later
    // with its own note.
    if (size > cap(path) || budget.spend(size)) continue;
    allowed[i] = false;
    skipped.push_back(overBudgetNote(path));
  }
  return allowed;
}

Result<std::string> readCapped(const Jar& jar, std::string_view path, std::uint64_t cap,
                               std::vector<std::string>* skipped, OpenBudget* budget) {
  std::uint64_t size = declaredSize(jar, path);
  if (size > cap) {
    // The size is rounded up so that it shows above the cap: 4 MiB plus one byte reads as 5 MiB,
    // over 4 MiB.
    std::string note = fmt::format("{} ({} MiB, over {} MiB)", path, (size + (1 << 20) - 1) >> 20, cap >> 20);
    if (skipped) skipped->push_back(note);
    return fail("too large to read: " + note);
  }
  if (budget && !budget->spend(size)) {
    std::string note = overBudgetNote(path);
    if (skipped) skipped->push_back(note);
    return fail("too large to read: " + note);
  }
  return jar.Read(path);
}

std::string skippedNote(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return "";
  std::string text = fmt::format("{} file(s) skipped as too large:", skipped.size());
  for (std::size_t i = 0; i < skipped.size() && i < 3; ++i) text += (i ? ", " : " ") + skipped[i];
  if (skipped.size() > 3) text += ", \u2026";
  return text;
}

}  // namespace pelterra
