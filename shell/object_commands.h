#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/monitor_areas.h"
#include "shell/compiler.h"
#include "shell/dispatcher.h"
#include "shell/file_commands.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/target.h"
#include "shell/toolkit.h"

namespace kavri {

// The object code in the target: the object transfer flag, make object current before every
// run, Trasf Ogg, Save-Intel, Load-Intel and the external objects of EXTOGG lines.
class ObjectCommands {
 public:
  ObjectCommands(Toolkit& tk, Program& program, Target& target, const Settings& settings,
                 FileCommands& files, Compiler& compiler)
      : tk_(tk),
        program_(program),
        target_(target),
        settings_(settings),
        files_(files),
        compiler_(compiler) {}

  void registerCommands(Dispatcher& d);

  // Set by Compile, by an edit that changed the code and by every target reset: the object is to
  // be sent to the target.
  bool objectTransfer() const { return objectTransfer_; }
  void setObjectTransfer() { objectTransfer_ = true; }

  // Make object current: compiles when needed, then, when the object transfer flag is set,
  // writes every block and EXTOGG object into the target and reads it back; the flag is cleared
  // only when every write read back as written. False when the program is not assembled, line 1
  // has no instruction, or the target is not known to hold the object: no run starts then.
  bool makeObjectCurrent();
  void transferObject();  // Trasf Ogg: the flag set, then make object current
  void saveIntel();       // Save-Intel: the object file through the save dialog
  // Load-Intel: an object file chosen in the load dialog written into the target, and "JP", its
  // start address and "H" put into the last line.
  void loadIntel();

  struct ObjectLoad {
    std::string start = "0000";  // the address of the first record written
    bool written = true;         // false after "Dos Error", a bad record or a line fault
    std::optional<MonitorArea> overMonitor;  // the first monitor area a record touched
  };
  // The file of the object file name written into the target record by record; bad records are
  // left out and named in an error box.
  ObjectLoad loadObjectIntoTarget();
  const std::string& objectFileName() const { return objectFileName_; }
  void setObjectFileName(std::string name) { objectFileName_ = std::move(name); }

 private:
  class TransferTarget;

  // Object bytes written into the target at `address`; `overMonitor` takes the first monitor area
  // they touch unless it holds one already. True when the write arrived.
  bool writeObjectBytes(std::uint16_t address, std::span<const std::uint8_t> bytes,
                        std::optional<MonitorArea>& overMonitor);
  // True when the target holds `bytes` at `address`.
  bool readsBack(std::uint16_t address, std::span<const std::uint8_t> bytes);
  static constexpr std::size_t kReadBackChunk = 256;

  Toolkit& tk_;
  Program& program_;
  Target& target_;
  const Settings& settings_;
  FileCommands& files_;
  Compiler& compiler_;
  bool objectTransfer_ = false;
  std::string objectFileName_ = "NONAME";
};

}  // namespace kavri
