// The desktop behind one interface: file and folder dialogs, message boxes,
// hand-offs to the shell, and the studio window.
//
// Dialogs may be called from any request thread. A backend runs them on its
// UI thread (the window's thread, or a thread of its own when there is no
// window) and blocks only the calling thread until the user answers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelterra::platform {

// The result of a dialog: the chosen path and whether the user confirmed.
// A cancelled or failed dialog gives an empty path and ok false.
struct DlgRes {
  std::string path;
  bool ok = false;
};

// One entry of a file-type filter: a label ("Minecraft mod (*.jar)") and
// its patterns joined by ';' ("*.jar" or "*.png;*.jpg").
struct FileFilter {
  std::string label;
  std::string patterns;
};

enum class MsgStyle {
  Error,         // one OK button, error icon
  YesNoWarning,  // Yes and No buttons, warning icon
  Info,          // one OK button, information icon
};

enum class MsgButton { Ok, Yes, No, Cancel };

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Open or save file dialog. The first filter is selected. A save dialog
  // asks before overwriting and appends `defaultExt` (given without a dot)
  // when the typed name has no extension. Empty title, extension or folder:
  // the system's default.
  virtual DlgRes fileDialog(bool save, const std::string& title, const std::string& initialName,
                            const std::vector<FileFilter>& filters, const std::string& defaultExt,
                            const std::string& initialFolder) = 0;

  // A save dialog; the initial folder "." counts as none, because callers
  // pass the folder of a file whose location was never learned.
  DlgRes saveFileDialog(const std::string& title, const std::string& initialName,
                        const std::vector<FileFilter>& filters, const std::string& defaultExt,
                        const std::string& initialFolder) {
    return fileDialog(true, title, initialName, filters, defaultExt, initialFolder == "." ? "" : initialFolder);
  }

  // Folder dialog titled with the prompt and a second line
  // "(default: <defaultShown>)". The default is only shown, not preselected.
  virtual DlgRes pickFolderDialog(const std::string& prompt, const std::string& defaultShown) = 0;

  // Shows a message box on the calling thread; returns the pressed button.
  virtual MsgButton msgBox(const std::string& text, const std::string& title, MsgStyle style) = 0;

  // Hands `file` (a path or an address) to the desktop. verb "open" opens it
  // with its default program; "reveal" shows it selected in the file manager.
  // Failures are silent.
  virtual void shellExec(const std::string& verb, const std::string& file, const std::string& params) = 0;
};

// The title of a folder dialog: the prompt, then "(default: …)" on a second line.
inline std::string folderDialogTitle(const std::string& prompt, const std::string& defaultShown) {
  return prompt + "\n(default: " + defaultShown + ")";
}

struct WindowOptions {
  bool debug = false;      // developer tools and the default context menu
  std::string dataFolder;  // the web view's profile; empty = the engine's default
  std::string title;
  int width = 0;
  int height = 0;
};

// The studio window: a native window holding a web view.
class Window {
 public:
  virtual ~Window() = default;
  // Runs `fn` later on the window's thread, inside its message loop.
  virtual void dispatch(std::function<void()> fn) = 0;
  virtual void setMinSize(int width, int height) = 0;
  virtual void navigate(const std::string& url) = 0;
  // Runs the message loop on the calling thread until the window is closed.
  virtual void run() = 0;
};

// Screen size in pixels; {0, 0} when unknown.
struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The real desktop of this platform. `openWindow` gives null when no web
// view can be made (no display, or the web-view library is missing).
struct NativeDesktop {
  std::shared_ptr<Desktop> desktop;
  std::function<ScreenSize()> screenSize;
  std::function<std::unique_ptr<Window>(const WindowOptions&)> openWindow;
  // Without a window: starts a thread of its own to run the dialogs on.
  std::function<void()> startDialogThread;
  // True where this build has no web view at all: the studio always opens in
  // the default browser.
  bool browserOnly = false;
};
NativeDesktop nativeDesktop();

// The scripted fake used by tests. Dialogs answer from `dialogScriptPath`
// (a JSON array of {"path": ..., "ok": ...}, consumed in order; cancelled once
// used up), message boxes press their default button, and shell hand-offs
// are appended to `shellLogPath` as JSON lines. An empty path leaves that
// half to `real` (which may be null: dialogs then cancel, shell calls vanish).
std::shared_ptr<Desktop> fakeDesktop(std::string dialogScriptPath, std::string shellLogPath,
                                     std::shared_ptr<Desktop> real);

}  // namespace pelterra::platform
