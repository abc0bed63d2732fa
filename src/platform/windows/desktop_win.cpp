// The Windows desktop: the shell's common item dialogs, message boxes, and
// hand-offs to the shell. There is no web-view window: the studio opens in
// the default browser.
//
// The dialogs are COM objects of the single-threaded apartment: they run on
// one thread of their own, which request threads hand work to and wait on.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/desktop.h"
#include "platform/windows/wide.h"
#include "util/thread.h"

namespace pelterra::platform {
namespace {

// Releases a COM interface on every path out.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** put() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The apartment thread. Started on first use (or by startDialogThread), it
// lives as long as the process.
class UiThread {
 public:
  static UiThread& get() {
    static UiThread* t = new UiThread();  // never destroyed: the thread outlives main's statics
    return *t;
  }

  template <class T>
  T run(std::function<T()> fn) {
    if (std::this_thread::get_id() == id_) return fn();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    std::future<T> result = task->get_future();
    {
      std::lock_guard lock(mu_);
      queue_.push_back([task] { (*task)(); });
    }
    cv_.notify_one();
    return result.get();
  }

 private:
  UiThread() {
    std::promise<std::thread::id> started;
    std::future<std::thread::id> id = started.get_future();
    runDetached([this, &started] {
      started.set_value(std::this_thread::get_id());
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      while (true) {
        std::function<void()> task;
        {
          std::unique_lock lock(mu_);
          cv_.wait(lock, [this] { return !queue_.empty(); });
          task = std::move(queue_.front());
          queue_.pop_front();
        }
        task();
      }
    });
    id_ = id.get();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::thread::id id_;
};

std::string displayPath(IShellItem* item) {
  wchar_t* name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return "";
  std::string out = win::utf8(name);
  CoTaskMemFree(name);
  return out;
}

// Starts the dialog in `folder` when it names one that exists.
void setFolder(IFileDialog* dlg, const std::string& folder) {
  if (folder.empty()) return;
  Com<IShellItem> item;
  if (SUCCEEDED(SHCreateItemFromParsingName(win::widePath(folder).c_str(), nullptr, IID_PPV_ARGS(item.put()))))
    dlg->SetFolder(item.get());
}

DlgRes showAndTake(IFileDialog* dlg) {
  if (FAILED(dlg->Show(nullptr))) return {};  // cancelled, or no desktop to show it on
  Com<IShellItem> item;
  if (FAILED(dlg->GetResult(item.put()))) return {};
  std::string path = displayPath(item.get());
  if (path.empty()) return {};
  return {path, true};
}

DlgRes fileDialogUI(bool save, const std::string& title, const std::string& initialName,
                    const std::vector<FileFilter>& filters, const std::string& defaultExt,
                    const std::string& initialFolder) {
  Com<IFileDialog> dlg;
  HRESULT hr = save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dlg.put()))
                    : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dlg.put()));
  if (FAILED(hr)) return {};
  FILEOPENDIALOGOPTIONS options = 0;
  dlg->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  options |= save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
  dlg->SetOptions(options);
  // The filter array points into these strings: both live until Show returns.
  std::vector<std::wstring> texts;
  texts.reserve(filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const FileFilter& f : filters) {
    texts.push_back(win::wide(f.label));
    texts.push_back(win::wide(f.patterns));
  }
  for (std::size_t i = 0; i < filters.size(); ++i) specs.push_back({texts[2 * i].c_str(), texts[2 * i + 1].c_str()});
  if (!specs.empty()) {
    dlg->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    dlg->SetFileTypeIndex(1);
  }
  if (!defaultExt.empty()) dlg->SetDefaultExtension(win::wide(defaultExt).c_str());
  if (!title.empty()) dlg->SetTitle(win::wide(title).c_str());
  setFolder(dlg.get(), initialFolder);
  if (!initialName.empty()) dlg->SetFileName(win::wide(initialName).c_str());
  return showAndTake(dlg.get());
}

DlgRes pickFolderUI(const std::string& prompt, const std::string& defaultShown) {
  Com<IFileDialog> dlg;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dlg.put())))) return {};
  FILEOPENDIALOGOPTIONS options = 0;
  dlg->GetOptions(&options);
  dlg->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
  // A window title has one line: the default follows the prompt.
  std::string title = folderDialogTitle(prompt, defaultShown);
  for (char& c : title)
    if (c == '\n') c = ' ';
  dlg->SetTitle(win::wide(title).c_str());
  return showAndTake(dlg.get());
}

bool isAddress(const std::string& target) {
  std::size_t sep = target.find("://");
  return sep != std::string::npos && sep > 1;  // "C:/..." is a path, "https://..." an address
}

void reveal(const std::string& file) {
  PIDLIST_ABSOLUTE item = nullptr;
  if (FAILED(SHParseDisplayName(win::widePath(file).c_str(), nullptr, &item, 0, nullptr)) || !item) return;
  // With no children named, the item itself is shown selected in its folder.
  SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  CoTaskMemFree(item);
}

void openWithDefault(const std::string& target, const std::string& params) {
  std::wstring what = isAddress(target) ? win::wide(target) : win::widePath(target);
  std::wstring args = win::wide(params);
  ShellExecuteW(nullptr, L"open", what.c_str(), args.empty() ? nullptr : args.c_str(), nullptr, SW_SHOWNORMAL);
}

class WinDesktop final : public Desktop {
 public:
  DlgRes fileDialog(bool save, const std::string& title, const std::string& initialName,
                    const std::vector<FileFilter>& filters, const std::string& defaultExt,
                    const std::string& initialFolder) override {
    return UiThread::get().run<DlgRes>(
        [=] { return fileDialogUI(save, title, initialName, filters, defaultExt, initialFolder); });
  }

  DlgRes pickFolderDialog(const std::string& prompt, const std::string& defaultShown) override {
    return UiThread::get().run<DlgRes>([=] { return pickFolderUI(prompt, defaultShown); });
  }

  MsgButton msgBox(const std::string& text, const std::string& title, MsgStyle style) override {
    UINT type = MB_SETFOREGROUND | MB_TASKMODAL;
    switch (style) {
      case MsgStyle::Error: type |= MB_OK | MB_ICONERROR; break;
      case MsgStyle::YesNoWarning: type |= MB_YESNO | MB_ICONWARNING; break;
      case MsgStyle::Info: type |= MB_OK | MB_ICONINFORMATION; break;
    }
    int r = MessageBoxW(nullptr, win::wide(text).c_str(), win::wide(title).c_str(), type);
    if (r == IDYES) return MsgButton::Yes;
    if (r == IDNO) return MsgButton::No;
    if (r == IDOK) return MsgButton::Ok;
    return style == MsgStyle::YesNoWarning ? MsgButton::Cancel : MsgButton::Ok;
  }

  void shellExec(const std::string& verb, const std::string& file, const std::string& params) override {
    // The shell's handlers want an initialised apartment: the dialog thread's.
    UiThread::get().run<bool>([=] {
      if (verb == "reveal") {
        reveal(file);
      } else {
        openWithDefault(file, params);
      }
      return true;
    });
  }
};

}  // namespace

NativeDesktop nativeDesktop() {
  NativeDesktop n;
  n.desktop = std::make_shared<WinDesktop>();
  n.screenSize = [] { return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; };
  // No web view on Windows yet: the browser course always.
  n.openWindow = [](const WindowOptions&) -> std::unique_ptr<Window> { return nullptr; };
  n.startDialogThread = [] { UiThread::get(); };
  n.browserOnly = true;
  return n;
}

}  // namespace pelterra::platform
