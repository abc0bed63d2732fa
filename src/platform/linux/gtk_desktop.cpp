// The Linux desktop: GTK 3 dialogs and message boxes, GIO for shell
// hand-offs, and a WebKitGTK 4.1 window. Built as a module of its own,
// loaded by desktop_linux.cpp when a window or a dialog is first needed, so
// that the command line and --serve never load GTK.
//
// GTK is single-threaded: every GTK call happens on the thread that runs the
// default main context. In the window course that is the main thread (the
// window's loop); in the browser course a dialog thread of our own runs it.
// Request threads hand dialogs over with onUI and wait for the answer.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/desktop.h"

namespace pelterra::platform {
namespace {

// Turns true once initGtk has reached a display and is not reset after that. While it is false,
// dialogs and message boxes answer without touching GTK.
std::atomic<bool> gtkReady{false};
// True while run() or the dialog thread serves the default main context, which tells onUI that a
// queued call will be picked up.
std::atomic<bool> uiLoopRunning{false};
// The thread on which onUI calls straight through: at first the one that ran initGtk, later the
// dialog thread if startDialogThread makes one.
std::thread::id uiThread;

// The first caller makes the only attempt; later callers get the same result, so a failure is not
// retried. gtk_init_check returns false without a display, where gtk_init would end the program.
bool initGtk() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (gtk_init_check(nullptr, nullptr)) {
      gtkReady = true;
      uiThread = std::this_thread::get_id();
    }
  });
  return gtkReady;
}

// Runs `fn` on the GTK thread and waits for its result.
template <class T>
T onUI(std::function<T()> fn) {
  // The GTK thread needs no hand-over, and without a running loop there is nobody to hand over to,
  // so in both cases `fn` runs on the calling thread.
  if (std::this_thread::get_id() == uiThread || !uiLoopRunning) return fn();
  struct Call {
    std::function<T()> fn;
    std::promise<T> done;
  };
  // The callback deletes the call once it has run, so the future must be taken before the
  // hand-over: afterwards `call` may already be gone.
  auto* call = new Call{std::move(fn), {}};
  std::future<T> result = call->done.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        c->done.set_value(c->fn());
        delete c;
        // Runs once only; a source that stayed installed would fire again with the deleted call.
        return G_SOURCE_REMOVE;
      },
      call);
  return result.get();
}

// GTK patterns match case-sensitively; "*.jar" must also find "MOD.JAR".
std::string caseFreePattern(const std::string& pattern) {
  // Taken literally, "*.*" would miss names without a dot, such as "README".
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    // "*.jar" becomes "*.[jJ][aA][rR]". Digits, punctuation and non-ASCII bytes are copied
    // unchanged, so only the letters A to Z match in either case.
    if (g_ascii_isalpha(c)) {
      out += '[';
      out += g_ascii_tolower(c);
      out += g_ascii_toupper(c);
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// GTK takes C strings, which end at the first NUL; fileDialogUI ignores such a title, name, folder
// or extension rather than use a shortened one.
bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Runs the whole life of one chooser, so it belongs on the GTK thread. A cancelled dialog returns
// the default-constructed result, with neither path nor ok set.
DlgRes fileDialogUI(bool save, const std::string& title, const std::string& initialName,
                    const std::vector<FileFilter>& filters, const std::string& defaultExt,
                    const std::string& initialFolder, GtkWindow* owner) {
  const char* shownTitle = title.empty() || hasNul(title) ? (save ? "Save File" : "Open File") : title.c_str();
  GtkWidget* dlg = gtk_file_chooser_dialog_new(
      shownTitle, owner, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  // The result is read as a file name, so places that have only a URI are left out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  bool first = true;
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.label.c_str());
    size_t start = 0;
    // `<=` lets the last pattern and an empty list end the same way: for "*.jar;*.zip" start goes
    // 0, 6, 12 and stops past the size of 11. Empty pieces, as after a trailing ';', are skipped
    // below.
    while (start <= f.patterns.size()) {
      size_t end = f.patterns.find(';', start);
      if (end == std::string::npos) end = f.patterns.size();
      std::string p = f.patterns.substr(start, end - start);
      if (!p.empty()) gtk_file_filter_add_pattern(filter, caseFreePattern(p).c_str());
      start = end + 1;
    }
    // The chooser takes over the filter's floating reference, so nothing is freed here.
    gtk_file_chooser_add_filter(chooser, filter);
    if (first) gtk_file_chooser_set_filter(chooser, filter);
    first = false;
  }
  if (!initialFolder.empty() && !hasNul(initialFolder))
    gtk_file_chooser_set_current_folder(chooser, initialFolder.c_str());
  if (!initialName.empty() && !hasNul(initialName)) {
    // A save dialog takes a bare suggested name, which need not exist. An open dialog can only
    // preselect a file by its full path, so without a folder the name is dropped.
    if (save) {
      gtk_file_chooser_set_current_name(chooser, initialName.c_str());
    } else if (!initialFolder.empty()) {
      std::string full = initialFolder + "/" + initialName;
      gtk_file_chooser_select_filename(chooser, full.c_str());
    }
  }
  DlgRes res;
  // gtk_dialog_run spins a nested main loop, so calls queued by other threads still run while the
  // dialog is open.
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      res.path = name;
      res.ok = true;
      g_free(name);
    }
  }
  // The path has been copied by now. Running the pending events afterwards lets the dialog vanish
  // from the screen even if no main loop follows.
  gtk_widget_destroy(dlg);
  if (res.ok && save && !defaultExt.empty() && !hasNul(defaultExt)) {
    // The typed name had no extension: add the default one, as save dialogs do.
    std::string base = res.path.substr(res.path.rfind('/') + 1);
    // Only the part after the last '/' counts, so a dot in a folder name does not matter:
    // "/home/u/mods.d/pack" with "zip" becomes "/home/u/mods.d/pack.zip". The extension is
    // expected without its dot.
    if (base.find('.') == std::string::npos) res.path += "." + defaultExt;
  }
  while (gtk_events_pending()) gtk_main_iteration();
  return res;
}

// The folder counterpart of fileDialogUI, with the same thread rule and the same result on cancel.
// `defaultShown` goes only into the label's text; the chooser itself is not moved to it.
DlgRes pickFolderUI(const std::string& prompt, const std::string& defaultShown, GtkWindow* owner) {
  GtkWidget* dlg = gtk_file_chooser_dialog_new(prompt.empty() ? "Select Folder" : prompt.c_str(), owner,
                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
                                               "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkWidget* label = gtk_label_new(folderDialogTitle(prompt, defaultShown).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dlg), label);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dlg), TRUE);
  DlgRes res;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
      res.path = name;
      res.ok = true;
      g_free(name);
    }
  }
  gtk_widget_destroy(dlg);
  while (gtk_events_pending()) gtk_main_iteration();
  return res;
}

// Owner of the dialogs while a window exists, null otherwise. GtkWebWindow's constructor sets it
// and run() clears it, so that no dialog is given a destroyed owner.
GtkWindow* mainWindow = nullptr;

// The calls that may come from request threads. Dialogs and message boxes go through onUI;
// shellExec uses GIO alone and stays on the caller's thread.
class GtkDesktop : public Desktop {
 public:
  DlgRes fileDialog(bool save, const std::string& title, const std::string& initialName,
                    const std::vector<FileFilter>& filters, const std::string& defaultExt,
                    const std::string& initialFolder) override {
    // Without a display the caller sees the same result as for a cancelled dialog.
    if (!gtkReady) return {};
    // The arguments are captured by value, but mainWindow is a global and is read only when the
    // closure runs, so the owner is the window of that moment.
    return onUI<DlgRes>(
        [=] { return fileDialogUI(save, title, initialName, filters, defaultExt, initialFolder, mainWindow); });
  }

  DlgRes pickFolderDialog(const std::string& prompt, const std::string& defaultShown) override {
    if (!gtkReady) return {};
    return onUI<DlgRes>([=] { return pickFolderUI(prompt, defaultShown, mainWindow); });
  }

  MsgButton msgBox(const std::string& text, const std::string& title, MsgStyle style) override {
    bool yesNo = style == MsgStyle::YesNoWarning;
    if (!gtkReady) {
      // No display: say it on the terminal and take the default button.
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
      return yesNo ? MsgButton::Yes : MsgButton::Ok;
    }
    return onUI<MsgButton>([=] {
      // The text is passed through "%s" so that a '%' in it is not taken for a format directive.
      GtkWidget* dlg = gtk_message_dialog_new(mainWindow, GTK_DIALOG_MODAL,
                                              yesNo                     ? GTK_MESSAGE_WARNING
                                              : style == MsgStyle::Info ? GTK_MESSAGE_INFO
                                                                        : GTK_MESSAGE_ERROR,
                                              yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", text.c_str());
      gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
      gint r = gtk_dialog_run(GTK_DIALOG(dlg));
      gtk_widget_destroy(dlg);
      while (gtk_events_pending()) gtk_main_iteration();
      // Closing the box with Escape gives neither answer: a yes/no box then reports Cancel, while
      // a box with the single OK button reports Ok however it was closed.
      if (r == GTK_RESPONSE_YES) return MsgButton::Yes;
      if (r == GTK_RESPONSE_NO) return MsgButton::No;
      return yesNo ? MsgButton::Cancel : MsgButton::Ok;
    });
  }

  // Only "reveal" is told apart; any other verb opens the file with its default application, and
  // the third argument is ignored.
  void shellExec(const std::string& verb, const std::string& file, const std::string&) override {
    if (verb == "reveal") {
      reveal(file);
      return;
    }
    openWithDefault(file);
  }

 private:
  static std::string toUri(const std::string& file) {
    if (file.find("://") != std::string::npos) return file;
    char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return "";
    std::string out = uri;
    g_free(uri);
    return out;
  }

  static void openWithDefault(const std::string& file) {
    std::string uri = toUri(file);
    if (uri.empty()) return;
    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
  }

  // Asks the file manager to show the file selected; falls back to opening
  // its folder when no file manager answers on the session bus.
  static void reveal(const std::string& file) {
    std::string uri = toUri(file);
    if (uri.empty()) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus) {
      GVariantBuilder items;
      g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&items, "s", uri.c_str());
      // "(ass)" is the list of URIs followed by a startup id, left empty here. The call consumes
      // the builder and the floating variant, and blocks this thread for up to 5000 ms; an error
      // or time-out gives a null reply.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        shown = true;
        g_variant_unref(reply);
      }
      g_object_unref(bus);
    }
    if (!shown) {
      char* dir = g_path_get_dirname(file.c_str());
      openWithDefault(dir);
      g_free(dir);
    }
  }
};

// A top-level window holding one web view. Construct it on the thread that ran initGtk, then call
// run() there; closing the window ends that loop.
class GtkWebWindow : public Window {
 public:
  explicit GtkWebWindow(const WindowOptions& opt) {
    WebKitWebsiteDataManager* data = nullptr;
    if (!opt.dataFolder.empty()) {
      std::string cache = opt.dataFolder + "/cache";
      data = webkit_website_data_manager_new("base-data-directory", opt.dataFolder.c_str(), "base-cache-directory",
                                             cache.c_str(), nullptr);
    }
    WebKitWebContext* context =
        data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
    // Each object holds its own reference to the one it was built from, so ours can be dropped
    // right after the hand-over.
    if (data) g_object_unref(data);
    web_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(web_);
    webkit_settings_set_enable_developer_extras(settings, opt.debug);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, opt.debug);
    // Returning TRUE marks the event as handled, which suppresses the context menu outside debug
    // mode.
    if (!opt.debug) g_signal_connect(web_, "context-menu", G_CALLBACK(+[] { return TRUE; }), nullptr);
    // The studio pastes images: let the page read the clipboard without asking.
    g_signal_connect(web_, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* req, gpointer) -> gboolean {
                       if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(req)) {
                         webkit_permission_request_allow(req);
                         return TRUE;
                       }
                       // Leaves every other kind of request to WebKit's default handling.
                       return FALSE;
                     }),
                     nullptr);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, opt.title.c_str());
    gtk_window_set_default_size(window_, opt.width, opt.height);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_icon_name(window_, "pelterra");
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_));
    // This is what makes gtk_main return in run(), whichever way the window was destroyed.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[] { gtk_main_quit(); }), nullptr);
    // The close button asks the page first, which asks the user when edits
    // would be lost; the web view's "close" then ends the window. A page that
    // no longer answers cannot ask, so the window just closes.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer web) -> gboolean {
                       auto* view = WEBKIT_WEB_VIEW(web);
                       // FALSE lets GTK go on and destroy the window; TRUE below keeps it open
                       // until the page agrees and "close" arrives.
                       if (!webkit_web_view_get_is_web_process_responsive(view)) return FALSE;
                       webkit_web_view_try_close(view);
                       return TRUE;
                     }),
                     web_);
    g_signal_connect(web_, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer win) { gtk_widget_destroy(GTK_WIDGET(win)); }), window_);
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (opt.debug) gtk_widget_grab_focus(GTK_WIDGET(web_));
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer web) -> gboolean {
                       gtk_widget_grab_focus(GTK_WIDGET(web));
                       return FALSE;
                     }),
                     web_);
    mainWindow = window_;
  }

  // run() clears mainWindow when its loop ends, so the test fails then and window_ is not touched
  // again; a window that was never run is destroyed here.
  ~GtkWebWindow() override {
    // "destroy" has already run when the user closed the window.
    if (mainWindow == window_ && GTK_IS_WINDOW(window_)) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  // Hands `fn` to the GTK thread like onUI, but without waiting for it. The heap copy outlives
  // this call and is deleted after its single run.
  void dispatch(std::function<void()> fn) override {
    auto* f = new std::function<void()>(std::move(fn));
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* fn = static_cast<std::function<void()>*>(data);
          (*fn)();
          delete fn;
          return G_SOURCE_REMOVE;
        },
        f);
  }

  void setMinSize(int width, int height) override {
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  void navigate(const std::string& url) override { webkit_web_view_load_uri(web_, url.c_str()); }

  void run() override {
    uiLoopRunning = true;
    gtk_main();
    uiLoopRunning = false;
    // The loop ended because the window was destroyed, so the pointer must not be used as an owner
    // any more.
    mainWindow = nullptr;
  }

 private:
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_ = nullptr;
};

NativeDesktop gtkNativeDesktop() {
  NativeDesktop n;
  n.desktop = std::make_shared<GtkDesktop>();
  n.screenSize = []() -> ScreenSize {
    if (!initGtk()) return {};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some displays, Wayland ones among them, name no primary monitor; the first one stands in.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    int scale = gdk_monitor_get_scale_factor(monitor);
    // The geometry is in scaled units: 1920 x 1080 at scale 2 is reported as 3840 x 2160.
    return {r.width * scale, r.height * scale};
  };
  n.openWindow = [](const WindowOptions& opt) -> std::unique_ptr<Window> {
    if (!initGtk()) return nullptr;
    return std::make_unique<GtkWebWindow>(opt);
  };
  // Needs an earlier successful initGtk, through screenSize or openWindow; otherwise it does
  // nothing.
  n.startDialogThread = [] {
    // Browser course: no window loop, so a thread of ours serves GTK.
    if (!gtkReady || uiLoopRunning) return;
    std::promise<void> started;
    auto ready = started.get_future();
    std::thread([&started] {
      // Both values are set before `started` is fulfilled, so once startDialogThread returns, onUI
      // on any other thread queues its calls for this one.
      uiThread = std::this_thread::get_id();
      uiLoopRunning = true;
      started.set_value();
      gtk_main();
    }).detach();
    ready.wait();
  };
  return n;
}

}  // namespace
}  // namespace pelterra::platform

// The module's one entry point, looked up by name after loading. Fills `out`
// with this desktop.
extern "C" __attribute__((visibility("default"))) void pelterra_gtk_desktop(pelterra::platform::NativeDesktop* out) {
  *out = pelterra::platform::gtkNativeDesktop();
}
