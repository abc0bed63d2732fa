/*
 * Handles the pack, apply, help and version forms of the command line and gives back an exit
 * status, or nullopt for arguments it leaves to the caller. Packing and applying share one path:
 * the arguments are split, the mod is opened, the source is read and matched against it, and the
 * result is built in memory. The write comes last, so each earlier error can return at once with
 * the output path untouched. Requested help and version text goes to stdout and reporting to
 * stderr; no state is kept between calls.
 */
#include "app/pack_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "opening/open.h"
#include "pelterra_version.h"
#include "rename/jar_rename.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/unix_time.h"
#include "write/rebuild.h"
#include "write/resource_pack.h"

namespace pelterra {
namespace {

// Shown on stdout when asked for and on stderr after an unknown command, so the wording has to
// suit both.
constexpr const char* kMainHelp =
    "Pelterra: a studio for re-skinning Minecraft mods.\n"
    "\n"
    "usage: pelterra [FILE.jar]            start the studio (optionally opening a jar)\n"
    "       pelterra --serve               start the engine only and print the page address\n"
    "       pelterra catalog FILE          print the catalogue of FILE as JSON\n"
    "       pelterra pack MOD.jar SOURCE -o OUT.zip\n"
    "                                      make a resource pack that reskins MOD.jar\n"
    "       pelterra apply MOD.jar PACK.zip -o OUT.jar\n"
    "                                      bake a resource pack into a copy of MOD.jar\n"
    "       pelterra COMMAND --help        describe one command\n"
    "       pelterra --version             print the version\n"
    "\n"
    "Progress and summaries go to standard error. Exit status: 0 done, 1 failed\n"
    "(nothing written), 2 bad usage.\n";

constexpr const char* kCatalogHelp =
    "usage: pelterra catalog FILE\n"
    "\n"
    "Opens FILE as the studio would (a mod jar, a models zip, a .bbmodel, a\n"
    "model.bbs.json or a models folder) and prints its catalogue as JSON on\n"
    "standard output. On failure prints the error on standard error; exit 1.\n";

// usageError shows just the text before the first newline, so the whole usage form has to stay on
// the first line, here and in kApplyHelp.
constexpr const char* kPackHelp =
    "usage: pelterra pack MOD.jar SOURCE -o OUT.zip\n"
    "\n"
    "Writes a resource pack that the game loads over the untouched MOD.jar.\n"
    "SOURCE is a resource pack (a .zip or a folder) or a folder of PNG images.\n"
    "Each PNG goes to the texture at its path from an \"assets\" folder on, else\n"
    "to the texture with its file name, else to the first texture of the model\n"
    "its name names - the way images dropped on the studio window are matched.\n"
    "Language files in SOURCE that give a model another English name rename it\n"
    "in the pack's translations.\n"
    "\n"
    "pack.mcmeta declares the pack format of the Minecraft versions MOD.jar\n"
    "declares; pack.png is the mod's logo. OUT.zip is written through a\n"
    "temporary file: a failure leaves no partial file.\n"
    "\n"
    "  -o, --output OUT.zip   where to write the pack (required)\n";

constexpr const char* kApplyHelp =
    "usage: pelterra apply MOD.jar PACK.zip -o OUT.jar\n"
    "\n"
    "Bakes a resource pack (a .zip or a folder) into a copy of MOD.jar, as a\n"
    "save in the studio would: every PNG of the pack at the path of a texture\n"
    "of the mod replaces it, English names of models in the pack's language\n"
    "files rename them, and every other entry is copied unchanged. Pack files\n"
    "that match nothing in the mod (moved or removed in a new version) are\n"
    "listed on standard error; a pack that changes nothing in the mod is an\n"
    "error. OUT.jar is written through a temporary file: a failure leaves no\n"
    "partial file.\n"
    "\n"
    "  -o, --output OUT.jar   where to write the jar (required)\n";

// Adds the newline itself, so callers pass the text without one.
void say(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

bool isHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// When error is empty, positional holds exactly two entries and output is not empty. runPack and
// runApply index positional without a check of their own, so they must test error first.
struct Usage {
  std::vector<std::string> positional;
  std::string output;
  std::string error;  // empty when the arguments read well
};

// Positional arguments and -o / --output OUT (also --output=OUT).
Usage readArgs(const std::vector<std::string>& args) {
  Usage u;
  // Starts at 1 because args[0] is the command's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) {
        u.error = a + " needs a file name";
        return u;
      }
      // The increment consumes the value, so it is not read again as a positional argument. The
      // value is taken even if it starts with "-", and a repeated option overwrites the earlier
      // one.
      u.output = args[++i];
    } else if (a.starts_with("--output=")) {
      // 9 is the length of "--output=", so "--output=a.zip" gives "a.zip". An empty value leaves
      // output empty and is reported below as missing.
      u.output = a.substr(9);
    } else if (a.size() > 1 && a[0] == '-') {
      u.error = "unknown option " + a;
      return u;
    } else {
      u.positional.push_back(a);
    }
  }
  // The count is tested before the output, so when both are wrong the count is what gets reported:
  // "pack a.jar" gives "expected 2 files, got 1".
  if (u.positional.size() != 2) u.error = "expected 2 files, got " + std::to_string(u.positional.size());
  else if (u.output.empty()) u.error = "missing -o OUT";
  return u;
}

// Returns the exit status, so a command can report bad usage and leave in one statement; failed
// does the same for status 1.
int usageError(const std::string& command, const std::string& error, const char* help) {
  say("pelterra " + command + ": " + error);
  std::string text(help);
  say(text.substr(0, text.find('\n')));
  say("Try 'pelterra " + command + " --help'.");
  return 2;
}

int failed(const std::string& what) {
  say("error: " + what);
  return 1;
}

// A null result means that error has been filled in; on success error is left untouched.
std::shared_ptr<const Jar> openMod(const std::string& path, std::string& error) {
  say("Opening " + path + "…");
  Result<std::shared_ptr<const Jar>> jar = openPathAny(path);
  if (!jar) {
    error = jar.error().text;
    return nullptr;
  }
  return *jar;
}

// An empty list prints nothing, not even its heading, so callers need no test of their own.
void listFiles(const char* heading, const std::vector<std::string>& files) {
  if (files.empty()) return;
  say(std::string(heading) + " (" + std::to_string(files.size()) + "):");
  for (const std::string& f : files) say("  " + f);
}

int runPack(const std::vector<std::string>& args) {
  Usage u = readArgs(args);
  if (!u.error.empty()) return usageError("pack", u.error, kPackHelp);
  std::string error;
  std::shared_ptr<const Jar> jar = openMod(u.positional[0], error);
  if (!jar) return failed(error);
  say("Reading " + u.positional[1] + "…");
  Result<FileSet> source = readPackSource(u.positional[1]);
  if (!source) return failed(source.error().text);

  // Two matchers read the same files: this one pairs images with textures, while matchResourcePack
  // below is used here just for the display names it finds in language files.
  PngMatch pngs = matchLoosePngs(*jar, *source);
  Result<PackMatch> matched = matchResourcePack(*jar, *source);
  if (!matched) return failed(matched.error().text);
  const PackMatch& lang = *matched;
  say("Matched " + std::to_string(pngs.textures.size()) + " of " +
      std::to_string(pngs.textures.size() + pngs.unmatched.size()) + " images to textures");
  listFiles("No texture for", pngs.unmatched);
  for (const auto& [from, to] : lang.renames) say("Display name: " + from + " → " + to);

  Result<ResourcePack> pack = buildResourcePack(*jar, pngs.textures, Renames(lang.renames), unixNow());
  if (!pack) return failed(pack.error().text);
  // A note is information and does not stop the write.
  if (!pack->format.note.empty()) say("Note: " + pack->format.note);
  if (Status st = writeThroughTemp(u.output, pack->bytes); !st) return failed(st.error().text);
  // The range is added when its ends differ: a format of 15 with limits 15 and 18 reads "pack
  // format 15 (15–18)", and with equal limits just "pack format 15".
  say("Wrote " + u.output + ": " + std::to_string(pack->textures) + " textures, " + std::to_string(pack->langKeys) +
      " language entries, pack format " + std::to_string(pack->format.packFormat) +
      (pack->format.minFormat != pack->format.maxFormat
           ? " (" + std::to_string(pack->format.minFormat) + "–" + std::to_string(pack->format.maxFormat) + ")"
           : ""));
  return 0;
}

int runApply(const std::vector<std::string>& args) {
  Usage u = readArgs(args);
  if (!u.error.empty()) return usageError("apply", u.error, kApplyHelp);
  std::string error;
  std::shared_ptr<const Jar> jar = openMod(u.positional[0], error);
  if (!jar) return failed(error);
  say("Reading " + u.positional[1] + "…");
  // The second argument is derived from the opened jar, so the mod has to be open before the pack
  // is read.
  Result<FileSet> pack = readPackSource(u.positional[1], appliedPackFiles(*jar));
  if (!pack) return failed(pack.error().text);

  Result<PackMatch> matched = matchResourcePack(*jar, *pack);
  if (!matched) return failed(matched.error().text);
  const PackMatch& m = *matched;
  // Listed before the check for an empty result, so a user whose pack is refused still sees which
  // files found no place.
  listFiles("Not in this mod", m.unmatched);
  listFiles("Not textures, left alone", m.skipped);
  for (const auto& [from, to] : m.renames) say("Rename: " + from + " → " + to);
  // A copy identical to the mod helps nobody, and usually means the wrong pack.
  if (m.textures.empty() && m.renames.empty())
    return failed(m.unchanged > 0 ? u.positional[1] + " changes nothing in " + u.positional[0] + ": its " +
                                        std::to_string(m.unchanged) + " textures are the mod's own; nothing written"
                                  : u.positional[1] + " matches nothing in " + u.positional[0] + "; nothing written");

  Result<BuiltArchive> built = BuildJar(*jar, m.textures);
  if (!built) return failed(built.error().text);
  ByteChain bytes = std::move(built->bytes);
  // Renames work on the bytes just built, not on the opened jar, so the output carries the new
  // textures as well as the new names. With no renames this second pass is skipped.
  if (!m.renames.empty()) {
    Result<std::string> renamed = applySaveRenames(*jar, bytes.take(), Renames(m.renames));
    if (!renamed) return failed(renamed.error().text);
    bytes = ByteChain(std::move(*renamed));
  }
  if (Status st = writeThroughTemp(u.output, bytes); !st) return failed(st.error().text);
  say("Wrote " + u.output + ": " + std::to_string(m.textures.size()) + " textures applied, " +
      std::to_string(m.unchanged) + " unchanged, " + std::to_string(m.renames.size()) + " renames; " +
      std::to_string(m.unmatched.size()) + " pack files match nothing in this mod");
  return 0;
}

}  // namespace

// Order matters: help and version are settled first, then the named commands, and only a word that
// is none of these is tested as a file name.
std::optional<int> runPackCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& command = args[0];
  if (isHelp(command) || command == "help") {
    std::fputs(kMainHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("pelterra %s\n", kVersion);
    return 0;
  }
  // Looked for in every later argument before readArgs runs. Otherwise "pack --help" would be an
  // unknown option, and "pack a.jar b -o --help" would take "--help" as the output name.
  const bool help = args.size() >= 2 && std::any_of(args.begin() + 1, args.end(), isHelp);
  if (command == "catalog" && help) {
    std::fputs(kCatalogHelp, stdout);
    return 0;
  }
  if (command == "pack" || command == "apply") {
    if (help) {
      std::fputs(command == "pack" ? kPackHelp : kApplyHelp, stdout);
      return 0;
    }
    return command == "pack" ? runPack(args) : runApply(args);
  }
  if (command == "catalog" || command == "--serve") return std::nullopt;
  // A misspelt command must not start the studio with nothing to open.
  if (!opensAsFile(command, [](const std::string& path) {
        // With an error code, a failed lookup counts as "does not exist" instead of throwing.
        std::error_code ec;
        return std::filesystem::exists(nativePath(path), ec);
      })) {
    say("pelterra: unknown command " + quote(command));
    std::fputs(kMainHelp, stderr);
    return 2;
  }
  return std::nullopt;
}

// The tests on the text come first, so exists is asked only about a bare word. A path that looks
// right but is absent still returns true, which keeps a mistyped "mod.jar" from being called an
// unknown command.
bool opensAsFile(const std::string& argument, const std::function<bool(const std::string&)>& exists) {
  if (argument.empty() || argument[0] == '-') return false;
  if (argument.find_first_of("/\\") != std::string::npos) return true;
  // "name.ext": a dot with something before and after it.
  const std::size_t dot = argument.rfind('.');
  // "mod.jar" passes, while ".jar" and "mod." fall through to exists.
  if (dot != std::string::npos && dot > 0 && dot + 1 < argument.size()) return true;
  return exists(argument);
}

}  // namespace pelterra
