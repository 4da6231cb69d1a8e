// The run options and the configuration: Run modes, Config., Save Cfg. and Load Cfg.
#include <string>

#include "shell/app.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kConfigExtension = "CFG";
}  // namespace

bool App::loadConfiguration(const std::filesystem::path& path) {
  if (settings_.loadFile(path)) return true;
  menus_.errorBox(true, kDosError);
  return false;
}

void App::loadStartConfiguration() {
  std::filesystem::path path = fileDialogs_.path(configFileName_);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) path = dataFiles_.find(configFileName_);
  loadConfiguration(path);
}

void App::runModes() {
  forms_.run(settings_.runOptions());
}

void App::configure() {
  keyboard_.clearKey();
  const bool colour = settings_.colour();
  forms_.run(settings_.configuration());
  if (settings_.colour() == colour) return;
  screen_.setColourScheme(settings_.colour());
  menus_.drawDesktop();
  menus_.drawMenuBar(1);
  editor_.redrawEditorWindow();
  menus_.clearSelection();
  initialize();
}

void App::saveConfiguration() {
  if (!fileDialogs_.save(configFileName_, kConfigExtension)) return;
  // Written beside the old file and renamed into place: a failure leaves the old one whole.
  if (!settings_.saveFile(fileDialogs_.path(configFileName_))) menus_.errorBox(false, kDosError);
}

void App::loadConfigurationFile() {
  const std::string remembered = configFileName_;
  const FileDialogs::Load found = fileDialogs_.load(configFileName_, kConfigExtension);
  if (found == FileDialogs::Load::kCancelled) {
    configFileName_ = remembered;
    return;
  }
  // A name that matched no file is tried too, so that its "Dos Error" is shown.
  loadConfiguration(fileDialogs_.path(configFileName_));
}

}  // namespace kavri
