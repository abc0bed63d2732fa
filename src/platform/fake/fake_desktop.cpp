// The scripted desktop for tests: dialogs answer from a JSON file, message
// boxes press their default button, shell hand-offs are logged.
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/desktop.h"
#include "util/json_read.h"

namespace pelterra::platform {
namespace {

// An empty script path turns scripting off and an empty log path turns logging off, each on its
// own; the calls then go to `real_`, which may be null. One mutex guards both the count of used
// answers and the log file.
class FakeDesktop : public Desktop {
 public:
  FakeDesktop(std::string script, std::string shellLog, std::shared_ptr<Desktop> real)
      : script_(std::move(script)), shellLog_(std::move(shellLog)), real_(std::move(real)) {}

  DlgRes fileDialog(bool save, const std::string& title, const std::string& initialName,
                    const std::vector<FileFilter>& filters, const std::string& defaultExt,
                    const std::string& initialFolder) override {
    // With neither a script nor a real desktop, the dialog returns a default DlgRes at once
    // instead of waiting for a user.
    if (script_.empty()) {
      return real_ ? real_->fileDialog(save, title, initialName, filters, defaultExt, initialFolder) : DlgRes{};
    }
    return next();
  }

  DlgRes pickFolderDialog(const std::string& prompt, const std::string& defaultShown) override {
    if (script_.empty()) return real_ ? real_->pickFolderDialog(prompt, defaultShown) : DlgRes{};
    return next();
  }

  MsgButton msgBox(const std::string& text, const std::string& title, MsgStyle style) override {
    // Without a real desktop this falls through to the default button even when there is no
    // script, since a caller needs some answer.
    if (script_.empty() && real_) return real_->msgBox(text, title, style);
    return style == MsgStyle::YesNoWarning ? MsgButton::Yes : MsgButton::Ok;
  }

  void shellExec(const std::string& verb, const std::string& file, const std::string& params) override {
    if (shellLog_.empty()) {
      if (real_) real_->shellExec(verb, file, params);
      return;
    }
    // Held over open and write, so that calls from several threads append whole lines.
    std::lock_guard lock(mu_);
    std::ofstream out(shellLog_, std::ios::app | std::ios::binary);
    out << nlohmann::json{{"verb", verb}, {"target", file}}.dump() << "\n";
  }

 private:
  // The script is read anew at every dialog so that a test may extend it
  // while the engine runs; `used_` counts the answers already given.
  DlgRes next() {
    std::lock_guard lock(mu_);
    std::ifstream in(script_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Result<nlohmann::json> read = readJsonLenient(text.str(), script_);
    // A script that does not parse uses up no answer: `used_` stays put and a later dialog can
    // still get that entry.
    if (!read) return {};
    const nlohmann::json& list = *read;
    // With two entries the third dialog finds `used_` at 2 and gets a default result; once a test
    // appends a third entry, the next dialog receives it.
    if (!list.is_array() || used_ >= list.size()) return {};
    // The count moves before the entry is looked at, so an entry that is not an object still uses
    // up its turn.
    const nlohmann::json& e = list[used_++];
    DlgRes r;
    if (e.is_object()) {
      r.ok = e.value("ok", false);
      r.path = r.ok ? e.value("path", "") : "";
    }
    return r;
  }

  std::string script_, shellLog_;
  std::shared_ptr<Desktop> real_;
  std::mutex mu_;
  size_t used_ = 0;
};

}  // namespace

std::shared_ptr<Desktop> fakeDesktop(std::string dialogScriptPath, std::string shellLogPath,
                                     std::shared_ptr<Desktop> real) {
  return std::make_shared<FakeDesktop>(std::move(dialogScriptPath), std::move(shellLogPath), std::move(real));
}

}  // namespace pelterra::platform
