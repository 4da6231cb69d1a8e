#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "board/board.h"
#include "link/link_ui.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "link/serial_ports.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/datafiles.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "source/editor.h"
#include "source/line_table.h"
#include "dialogs/convert.h"
#include "dialogs/help.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

struct AppOptions {
  std::size_t heapBudget = Heap::kDefaultBudget;
  // Where the data files are looked for; the standard search when empty.
  std::optional<DataFiles> dataFiles;
  // Serial devices put behind port numbers 0..3 instead of the simulated board ("" = board).
  std::array<std::string, 4> comDevice;
  bool ignoreDsr = false;
  BoardOptions board;
};

// The program: every unit as one owner object, wired together here. A test builds a fresh
// program on the headless platform with App app(platform).
class App {
 public:
  App(Clock& clock, KeySource& keys, Display& display, AppOptions options = {});
  ~App();
  explicit App(HeadlessPlatform& p, AppOptions options = {})
      : App(p.clock, p.keys, p.display, std::move(options)) {}

  // Start-up, main loop and the end of the program; returns the exit code.
  int run();

  // The steps of a run, for tests that stop in between.
  bool startUp();  // false: the program ends (instruction database missing)
  void mainLoop();
  void finish();

  void dispatch();
  bool helpKeyCheck();
  void initialize();
  void aboutBox();

  Clock& clock;
  Display& display;
  AppOptions options;
  Heap heap;
  VideoMemory video;
  Console console;
  Screen screen;
  Keyboard keyboard;
  Menus menus;
  DataFiles dataFiles;
  HelpViewer help;
  ConversionDialog converter;
  LineTable lines;
  EditorView editor;

  InstructionDatabase database;
  LabelTable labels;
  Assembler assembler;
  Disassembler disassembler;

  Board board;
  SerialPorts ports;
  LinkConfig linkConfig;

 private:
  class ScreenLinkUi;
  class ScreenCompileUi;
  std::unique_ptr<ScreenLinkUi> linkUi_;
  std::unique_ptr<ScreenCompileUi> compileUi_;

 public:
  RunControlLink runLink;
  MemoryAccessLink memLink;

  // Status lines of the program's windows and loops.
  StatusLine editorStatus, registerStatus, memoryStatus, portStatus, stackStatus;
  StatusLine decompileStatus, formStatus, breakpointStatus, realTimeStatus, aboutStatus;

  // Shell flags shared with the other units.
  bool objectTransfer = false;
  bool executionLineFlag = false;
  int executionLine = 0;
  bool editorZoomed = false;
  bool formClosed = true;

  // Run options and settings that take effect at start-up.
  bool ldPar = true;
  bool colour = true;

  std::string sourceFileName = "NONAME.MSA";
  std::uint16_t conversionScratch = 0;

 private:
  static constexpr std::size_t kTransferBuffer = 16000;
  static constexpr std::size_t kTargetDataBuffer = kTargetDataBufferSize;

  void compile();
  void saveLabels();
  bool saveSource(const std::string& name);
  void buildMenus();
  void buildStatusLines();
  void editorStep();
  bool quitPrompt();
};

}  // namespace kavri
