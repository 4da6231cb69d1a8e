#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "shell/dispatcher.h"
#include "shell/run_control.h"
#include "shell/settings.h"
#include "shell/toolkit.h"

namespace kavri {

// The run options and the configuration: Run modes, Config., Save Cfg., Load Cfg., the
// configuration file at start-up, and the forms' status line.
class ConfigCommands {
 public:
  ConfigCommands(Toolkit& tk, Settings& settings, EditorView& editor, RunControl& run)
      : tk_(tk), settings_(settings), editor_(editor), run_(run) {}

  void registerCommands(Dispatcher& d);
  void buildStatusLines();
  std::vector<const StatusLine*> statusLines() const { return {&formStatus_}; }
  const StatusLine& formStatus() const { return formStatus_; }

  void runModes();               // Run modes: the Option-Run form
  void configure();              // Config.: the Configuration form; a changed Color re-initialises
  void saveConfiguration();      // Save Cfg.
  void loadConfigurationFile();  // Load Cfg.
  // The configuration at start-up: the file in the working directory, else the one delivered
  // with the program.
  void loadStartConfiguration();
  // Loads the configuration file from `path`; a file that cannot be read or is refused shows
  // "Dos Error" and changes nothing.
  bool loadConfiguration(const std::filesystem::path& path);
  const std::string& configFileName() const { return configFileName_; }

 private:
  Toolkit& tk_;
  Settings& settings_;
  EditorView& editor_;
  RunControl& run_;
  StatusLine formStatus_;
  std::string configFileName_ = Settings::kFileName;
};

}  // namespace kavri
