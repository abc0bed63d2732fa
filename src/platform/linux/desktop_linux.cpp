// The Linux desktop as the engine sees it. GTK and WebKitGTK take about
// 50 MiB and part of the start-up time, yet only the window and the native
// dialogs need them, so they live in a module beside the executable that is
// loaded on first need: the window course loads it when it asks for the
// screen or the window; the command line and --serve never do. Without the
// module (not built, or its libraries missing) the engine takes the course it
// has without a web view: the studio in the browser, no native dialogs.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/desktop.h"
#include "util/paths.h"

extern char** environ;

namespace pelterra::platform {
namespace {

#ifdef PELTERRA_GTK_MODULE
// The folder of the running executable, with its trailing '/'; empty when
// the system does not tell.
std::string executableFolder() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}
#endif

// The module's desktop once loaded; null before, and for good when loading
// failed. Never unloaded: its code backs the functions it handed out.
std::atomic<const NativeDesktop*> loadedModule{nullptr};

const NativeDesktop* loadModule() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef PELTERRA_GTK_MODULE
    std::string folder = executableFolder();
    if (folder.empty()) return;
    std::string path = folder + PELTERRA_GTK_MODULE;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // Most often WebKitGTK is not installed; the caller falls back to the browser.
      std::fprintf(stderr, "Pelterra: no window module: %s\n", ::dlerror());
      return;
    }
    using Entry = void (*)(NativeDesktop*);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "pelterra_gtk_desktop"));
    if (!entry) {
      std::fprintf(stderr, "Pelterra: %s has no entry point\n", path.c_str());
      return;
    }
    auto* native = new NativeDesktop;
    entry(native);
    loadedModule = native;
#endif
  });
  return loadedModule.load();
}

// Runs `program` with `args` and reaps it on a thread of its own; failures
// are silent, as shell hand-offs are.
void spawnDetached(const char* program, const std::string& arg) {
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Dialogs and message boxes go to the module once it is loaded, which the
// window and browser courses do first thing. Before that (--serve) there is
// no display of ours to show them on: dialogs cancel and messages go to the
// terminal, and shell hand-offs go to xdg-open instead of GIO.
class LazyDesktop : public Desktop {
 public:
  DlgRes fileDialog(bool save, const std::string& title, const std::string& initialName,
                    const std::vector<FileFilter>& filters, const std::string& defaultExt,
                    const std::string& initialFolder) override {
    if (const NativeDesktop* m = loadedModule.load())
      return m->desktop->fileDialog(save, title, initialName, filters, defaultExt, initialFolder);
    return {};
  }

  DlgRes pickFolderDialog(const std::string& prompt, const std::string& defaultShown) override {
    if (const NativeDesktop* m = loadedModule.load()) return m->desktop->pickFolderDialog(prompt, defaultShown);
    return {};
  }

  MsgButton msgBox(const std::string& text, const std::string& title, MsgStyle style) override {
    if (const NativeDesktop* m = loadedModule.load()) return m->desktop->msgBox(text, title, style);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return style == MsgStyle::YesNoWarning ? MsgButton::Yes : MsgButton::Ok;
  }

  void shellExec(const std::string& verb, const std::string& file, const std::string& params) override {
    if (const NativeDesktop* m = loadedModule.load()) return m->desktop->shellExec(verb, file, params);
    if (file.empty() || file.front() == '-') return;
    if (verb == "reveal" && file.find("://") == std::string::npos) {
      // No file manager call without GIO: its folder is shown instead.
      spawnDetached("xdg-open", nativeFolder(file));
      return;
    }
    spawnDetached("xdg-open", file);
  }
};

}  // namespace

NativeDesktop nativeDesktop() {
  NativeDesktop n;
  n.desktop = std::make_shared<LazyDesktop>();
  n.screenSize = []() -> ScreenSize {
    const NativeDesktop* m = loadModule();
    return m ? m->screenSize() : ScreenSize{};
  };
  n.openWindow = [](const WindowOptions& opt) -> std::unique_ptr<Window> {
    const NativeDesktop* m = loadModule();
    return m ? m->openWindow(opt) : nullptr;
  };
  n.startDialogThread = [] {
    if (const NativeDesktop* m = loadModule()) m->startDialogThread();
  };
#ifndef PELTERRA_GTK_MODULE
  n.browserOnly = true;
#endif
  return n;
}

}  // namespace pelterra::platform
