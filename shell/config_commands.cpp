// The run options and the configuration: Run modes, Config., Save Cfg. and Load Cfg.
#include <string>

#include "base/file_check.h"
#include "shell/commands.h"
#include "shell/config_commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kConfigExtension = "CFG";
}  // namespace

void ConfigCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kRunModes, [this] { runModes(); });
  d.on(Command::kConfig, [this] { configure(); });
  d.on(Command::kSaveConfig, [this] { saveConfiguration(); });
  d.on(Command::kLoadConfig, [this] { loadConfigurationFile(); });
}

void ConfigCommands::buildStatusLines() {
  formStatus_ = formStatusLine(tk_.menus);
  settings_.setStatusLine(&formStatus_);
}

bool ConfigCommands::loadConfiguration(const std::filesystem::path& path, bool atStart) {
  std::string problem;
  std::error_code ec;
  if (const Opened<void> readable = readableFile(path); !readable)
    problem = readable.reason();
  else if (std::filesystem::file_size(path, ec) == 0 && !ec)
    problem = path.string() + " is empty";
  else if (!settings_.loadFile(path))
    problem = path.string() + " holds settings this program cannot use";
  if (problem.empty()) {
    run_.applyHistoryLength();
    return true;
  }
  // Which settings are in use now: nothing was taken from the file.
  tk_.menus.errorBox(true, dosError(problem) + (atStart ? "; the built-in values are in use"
                                                        : "; the settings are unchanged"));
  return false;
}

void ConfigCommands::loadStartConfiguration() {
  std::filesystem::path path = tk_.fileDialogs.path(configFileName_);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) path = tk_.dataFiles.find(configFileName_);
  loadConfiguration(path, true);
}

void ConfigCommands::runModes() {
  tk_.forms.run(settings_.runOptions());
  run_.applyHistoryLength();
}

void ConfigCommands::configure() {
  tk_.keyboard.clearKey();
  const bool colour = settings_.colour();
  // A Timer T typed as no whole number of T-states in range shows at once the period it gives.
  Form& form = settings_.configuration();
  tk_.forms.run(form, true, [&] {
    if (settings_.settleTimerPeriod())
      tk_.forms.drawField(form, config::kTimerPeriod,
                          tk_.forms.currentField() == config::kTimerPeriod);
  });
  if (settings_.colour() == colour) return;
  tk_.setColourScheme(settings_.colour());
  tk_.menus.drawDesktop();
  tk_.menus.drawMenuBar(1);
  editor_.redrawEditorWindow();
  tk_.menus.clearSelection();
  run_.initialize();
}

void ConfigCommands::saveConfiguration() {
  if (!tk_.fileDialogs.save(configFileName_, kConfigExtension)) return;
  // Written beside the old file and renamed into place: a failure leaves the old one whole.
  if (const Opened<void> saved = settings_.saveFile(tk_.fileDialogs.path(configFileName_)); !saved)
    tk_.menus.errorBox(false, dosError(saved.reason()));
}

void ConfigCommands::loadConfigurationFile() {
  const std::string remembered = configFileName_;
  const FileDialogs::Load found = tk_.fileDialogs.load(configFileName_, kConfigExtension);
  if (found == FileDialogs::Load::kCancelled) {
    configFileName_ = remembered;
    return;
  }
  // A name that matched no file is tried too, so that its "Dos Error" is shown.
  loadConfiguration(tk_.fileDialogs.path(configFileName_), false);
}

}  // namespace kavri
