// The command line's resource-pack commands and its help:
//
//   pelterra pack MOD.jar SOURCE -o OUT.zip    a reskin pack for a mod
//   pelterra apply MOD.jar PACK.zip -o OUT.jar a pack baked into a mod
//   pelterra --help, pelterra COMMAND --help
//
// Only the requested output goes to stdout (help texts); progress, lists of
// unmatched files and the summary go to stderr. Exit status 0 when done, 1
// when it failed (nothing written: the output goes through a temporary file
// renamed over it), 2 for bad usage.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelterra {

// Runs the command that `args` (the arguments after the program's name)
// names when it is one of these: "pack", "apply", "--help", "-h", "help",
// or any command followed by --help. A first argument that is no command and
// does not open as a file (opensAsFile) is refused: "unknown command" and
// the list of commands on standard error, status 2. nullopt for anything
// else: no arguments, "catalog", "--serve" or a file to open.
std::optional<int> runPackCommandLine(const std::vector<std::string>& args);

// Whether a first argument that is no command is a file for the studio to
// open: one that `exists`, or anything that looks like a path (a "/" or "\",
// or a dot-extension as in "mod.jar"). Never a word starting with "-".
bool opensAsFile(const std::string& argument, const std::function<bool(const std::string&)>& exists);

}  // namespace pelterra
