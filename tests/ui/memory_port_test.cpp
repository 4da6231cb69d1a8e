#include <mutex>
#include <vector>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// Every cursor move of the two windows: where the cursor goes and how far the start scrolls.
TEST(CellCursorTest, MovesWrapAndScroll) {
  using M = CursorMove;
  struct Case {
    CellCursor from;
    M move;
    CursorStep expected;
  };
  const Case cases[] = {
      {{2, 3}, M::kUp, {{1, 3}, 0}},
      {{0, 3}, M::kUp, {{0, 3}, -8}},  // first row: scroll back, the cursor stays
      {{3, 5}, M::kDown, {{4, 5}, 0}},
      {{4, 5}, M::kDown, {{4, 5}, +8}},  // last row: scroll on
      {{2, 5}, M::kLeft, {{2, 4}, 0}},
      {{2, 0}, M::kLeft, {{1, 8}, 0}},   // a row's start to the last byte of the row above
      {{0, 0}, M::kLeft, {{0, 8}, -8}},  // ... of a row eight lower in memory
      {{2, 7}, M::kRight, {{2, 8}, 0}},
      {{1, 8}, M::kRight, {{2, 0}, 0}},   // a last byte to the next row's start
      {{4, 8}, M::kRight, {{4, 0}, +8}},  // ... of a row eight higher in memory
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moveCursor(c.from, c.move), c.expected)
        << "from " << c.from.row << "," << c.from.column << " move " << static_cast<int>(c.move);
  }
}

// The memory and port windows on the built-in board after Initialize. Every mailbox request the
// board serves is logged.
class MemoryPortTest : public testing::AppFixture {
 protected:
  struct Mailbox {
    bool read;
    int first, count;
    bool operator==(const Mailbox&) const = default;
  };
  using Log = std::vector<Mailbox>;

  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    restart();
  }
  // A fresh program after Initialize.
  void restart() {
    app.reset();
    AppOptions o = options();
    o.board.onMailbox = [this](bool read, std::uint8_t first, std::uint8_t count) {
      const std::lock_guard lock(mu_);
      mailbox_.push_back({read, first, count});
    };
    app = std::make_unique<App>(p, o);
    ASSERT_TRUE(app->startUp());
    app->runControl().initialize();
  }
  void run(Command c) {
    AppFixture::run(c);
    EXPECT_TRUE(p.keys.empty()) << "the script ended inside the window";
  }
  // The requests since the last call.
  Log mailbox() {
    const std::lock_guard lock(mu_);
    Log log;
    log.swap(mailbox_);
    return log;
  }
  // Interior row r (0..4) of a window, `n` cells from column `col`.
  std::string memoryRow(int r, int col = 1, int n = 28) const {
    return text(MemoryWindow::kWindow.left + col, MemoryWindow::kWindow.top + 1 + r, n);
  }
  std::string portRow(int r) const {
    return text(PortWindow::kWindow.left + 1, PortWindow::kWindow.top + 1 + r, 26);
  }
  // What a memory row shows for the board's bytes from `addr`.
  std::string boardRow(std::uint16_t addr) {
    std::array<std::uint8_t, 8> b{};
    EXPECT_EQ(app->memoryLink().readMemoryBlock(addr, b), b.size());
    std::string s = hexText(addr, 4) + ":";
    for (std::size_t i = 0; i < b.size(); ++i) s += (i ? " " : "") + hexText(b[i], 2);
    return s;
  }
  void writeBoard(std::uint16_t addr, std::vector<std::uint8_t> bytes) {
    app->memoryLink().writeMemoryBlock(addr, bytes);
  }
  void setPorts(std::uint8_t first, std::vector<std::uint8_t> values) {
    ASSERT_TRUE(app->memoryLink().writePorts(first, values));
    mailbox();
  }

  std::mutex mu_;
  Log mailbox_;
};

// Rows as "AAAA:" and eight bytes, then the bytes as characters straight into the cells: 07h and
// 0Ah blank, 0Dh, 1Bh and 00h their own glyphs.
TEST_F(MemoryPortTest, MemoryRowsAndCharacters) {
  writeBoard(0x9000, {0x07, 0x0A, 0x0D, 0x1B, 0x41, 0x00, 0xFF, 0x7E});
  app->views().memoryWindow().setStart(0x9000);
  run(Command::kVisMemory);
  EXPECT_EQ(memoryRow(0), "9000:07 0A 0D 1B 41 00 FF 7E");
  EXPECT_EQ(memoryRow(1, 1, 5), "9008:");
  const int row = MemoryWindow::kWindow.top + 1;
  const std::uint8_t shown[] = {' ', ' ', 0x0D, 0x1B, 'A', 0x00, 0xFF, '~'};
  for (int c = 0; c < 8; ++c) {
    const Cell& cell =
        app->video().at(MemoryWindow::kWindow.left + MemoryWindow::kCharColumn - 1 + c, row - 1);
    EXPECT_EQ(cell.ch, shown[c]) << "byte " << c + 1;
    EXPECT_EQ(cell.attr, app->screen().colours().memoryText);
  }
}

// Scrolling reads the 40 bytes again; the start wraps at 64 KiB; an address typed on a row makes
// the window start that row's number of rows before it.
TEST_F(MemoryPortTest, MemoryCursorScrollsAndWraps) {
  struct Case {
    const char* what;
    std::uint16_t start;
    std::vector<KeyCode> keys;
    std::string typed;  // typed after the keys, then Enter
    std::uint16_t newStart;
    CellCursor cursor;
  };
  using namespace key;
  const Case cases[] = {
      {"Down on the last row", 0x9000, {kDown, kDown, kDown, kDown, kDown}, "", 0x9008, {4, 0}},
      {"Up on the first row", 0x9008, {kUp}, "", 0x9000, {0, 0}},
      {"Left on the first address", 0x9008, {kLeft}, "", 0x9000, {0, 8}},
      {"Right on the last byte",
       0x9000,
       {kDown, kDown, kDown, kDown, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight,
        kRight},
       "",
       0x9008,
       {4, 0}},
      {"Up from 0000", 0x0000, {kUp}, "", 0xFFF8, {0, 0}},
      {"1000 typed on the third row", 0x9000, {kDown, kDown, kEnter}, "1000", 0x0FF0, {2, 0}},
  };
  std::vector<std::uint8_t> fresh(48);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->views().memoryWindow().setStart(c.start);
    for (KeyCode k : c.keys) p.keys.press(k);
    if (!c.typed.empty()) p.keys.type(c.typed).press(kEnter);
    p.keys.press(kEsc);
    // Bytes the window has never shown: the scroll must read them from the board.
    for (auto& b : fresh) ++b;
    if (c.newStart >= 0x8000 && c.newStart < 0xFF00) writeBoard(c.newStart, fresh);
    run(Command::kEdMemory);
    EXPECT_EQ(app->views().memoryWindow().start(), c.newStart);
    EXPECT_EQ(app->views().memoryWindow().cursor(), c.cursor);
    for (int r = 0; r < 5; ++r)
      EXPECT_EQ(memoryRow(r), boardRow(static_cast<std::uint16_t>(c.newStart + 8 * r))) << r;
  }
  // The wrapped window: FFF8 and then 0000, where the monitor starts with DI (F3).
  app->views().memoryWindow().setStart(0xFFF8);
  run(Command::kVisMemory);
  EXPECT_EQ(memoryRow(1, 1, 7), "0000:F3");
}

// 3F typed on a byte is written to the board at once. Alt-N changes a byte in the buffer only;
// Enter and Enter again without typing reads the byte from the board again.
TEST_F(MemoryPortTest, MemoryEditWritesAndReadsAgain) {
  writeBoard(0x9000, {0x11, 0x22, 0x33});
  app->views().memoryWindow().setStart(0x9000);
  p.keys.press({key::kRight, key::kEnter}).type("3F").press({key::kEnter, key::kEsc});
  run(Command::kEdMemory);
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9000), 0x3F);
  EXPECT_EQ(memoryRow(0, 1, 10), "9000:3F 22");
  EXPECT_EQ(memoryRow(0, 31, 1), "?");

  // Alt-N on the second byte: the hex row of the dialog set to 55, nothing written.
  const auto altN55 = [&] {
    p.keys.press({key::kAltN, key::kEnter}).type("55").press(key::kEnter).press(key::kEsc);
  };
  p.keys.press({key::kRight, key::kRight});
  altN55();
  p.keys.press(key::kEsc);
  run(Command::kEdMemory);
  EXPECT_EQ(memoryRow(0, 1, 10), "9000:3F 55");
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9001), 0x22) << "Alt-N writes nothing";

  p.keys.press({key::kRight, key::kRight});
  altN55();
  p.keys.press({key::kEnter, key::kEnter, key::kEsc});
  run(Command::kEdMemory);
  EXPECT_EQ(memoryRow(0, 1, 10), "9000:3F 22") << "read again from the board";
  EXPECT_EQ(app->memoryLink().readMemoryByte(0x9001), 0x22);

  // Alt-N on a row's address moves the window: 9010 on the second row starts it at 9008.
  p.keys.press({key::kDown, key::kAltN, key::kEnter})
      .type("9010")
      .press({key::kEnter, key::kEsc, key::kEsc});
  run(Command::kEdMemory);
  EXPECT_EQ(app->views().memoryWindow().start(), 0x9008);
}

// With Lo Port 04 and Hi Port 07 and start 00: 04-07 show "XX", and the refresh is two mailbox
// reads, 00-03 and 08-27. With Lo > Hi nothing is excluded: one read of 40 ports.
TEST_F(MemoryPortTest, ExcludedPortsAndRuns) {
  setPorts(0x00, {0x10, 0x11, 0x12, 0x13});
  setPorts(0x08, {0x18, 0x19});
  run(Command::kVisPort);
  EXPECT_EQ(mailbox(), (Log{{true, 0x00, 4}, {true, 0x08, 0x20}}));
  EXPECT_EQ(portRow(0), "00:10 11 12 13 XX XX XX XX");
  EXPECT_EQ(portRow(1), "08:18 19 FF FF FF FF FF FF");
  EXPECT_EQ(portRow(4), "20:FF FF FF FF FF FF FF FF");

  Form& config = app->settings().configuration();
  config.field(Settings::kLoPort).hex = 0x10;
  config.field(Settings::kHiPort).hex = 0x08;
  run(Command::kVisPort);
  EXPECT_EQ(mailbox(), (Log{{true, 0x00, 40}}));
  // 04 and 05 are the board's serial data (nothing waiting) and status ports, 06 and 07 its
  // console's, read now.
  EXPECT_EQ(portRow(0), "00:10 11 12 13 00 04 00 04");

  // Start F8: F8-FF, then 00-1F; the first run goes over FF to 03.
  config.field(Settings::kLoPort).hex = 0x04;
  config.field(Settings::kHiPort).hex = 0x07;
  app->views().portWindow().setStart(0xF8);
  run(Command::kVisPort);
  EXPECT_EQ(mailbox(), (Log{{true, 0xF8, 12}, {true, 0x08, 0x18}}));
  EXPECT_EQ(portRow(0), "F8:FF FF FF FF FF FF FF FF");
  EXPECT_EQ(portRow(1), "00:10 11 12 13 XX XX XX XX");
  EXPECT_EQ(portRow(4), "18:FF FF FF FF FF FF FF FF");
}

// Enter on "XX" neither reads nor writes; Enter without typing reads that one port again; a
// value typed is written to its port.
TEST_F(MemoryPortTest, PortEnterReadsOrWritesOnePort) {
  setPorts(0x00, {0x10, 0x11, 0x12, 0x13});
  mailbox();
  const Log refresh{{true, 0x00, 4}, {true, 0x08, 0x20}};
  for (int i = 0; i < 5; ++i) p.keys.press(key::kRight);  // port 04
  p.keys.press({key::kEnter, key::kEsc});
  run(Command::kEdPort);
  EXPECT_EQ(mailbox(), refresh);
  EXPECT_EQ(portRow(0), "00:10 11 12 13 XX XX XX XX");

  // Port 01: Alt-N puts 55 into the buffer, Enter Enter reads the port again.
  p.keys.press({key::kRight, key::kRight, key::kAltN, key::kEnter}).type("55");
  p.keys.press({key::kEnter, key::kEsc, key::kEnter, key::kEnter, key::kEsc});
  run(Command::kEdPort);
  Log expected = refresh;
  expected.push_back({true, 0x01, 1});
  EXPECT_EQ(mailbox(), expected);
  EXPECT_EQ(portRow(0).substr(0, 8), "00:10 11");

  p.keys.press({key::kRight, key::kRight, key::kRight, key::kEnter})
      .type("3C")
      .press({key::kEnter, key::kEsc});
  run(Command::kEdPort);
  expected = refresh;
  expected.push_back({false, 0x02, 1});
  EXPECT_EQ(mailbox(), expected);
  EXPECT_EQ(app->memoryLink().readPort(0x02), 0x3C);
  EXPECT_EQ(portRow(0).substr(9, 2), "3C");
}

// Text that is no hex number, typed on a value or a row's start of either window, is refused in
// an error box: nothing is written, the start stays, and the window shows what the target holds.
TEST_F(MemoryPortTest, TextThatIsNoHexNumberIsRefused) {
  struct Case {
    const char* what;
    Command command;
    std::vector<KeyCode> keys;  // to the cell, then Enter
    const char* typed;          // then Backspace as often as `rubbedOut` says, then Enter
    int rubbedOut;
    const char* message;
  };
  using namespace key;
  const Case cases[] = {
      {"ZZ on a memory byte",
       Command::kEdMemory,
       {kRight, kEnter},
       "ZZ",
       0,
       "\"ZZ\" is not a hex number"},
      {"1G on a memory byte",
       Command::kEdMemory,
       {kRight, kRight, kEnter},
       "1G",
       0,
       "\"1G\" is not a hex number"},
      {"1 typed and rubbed out on a memory byte",
       Command::kEdMemory,
       {kRight, kEnter},
       "1",
       1,
       "No hex digits typed"},
      {"12G4 on a memory row's start",
       Command::kEdMemory,
       {kDown, kEnter},
       "12G4",
       0,
       "\"12G4\" is not a hex number"},
      {"ZZ on a port", Command::kEdPort, {kRight, kEnter}, "ZZ", 0, "\"ZZ\" is not a hex number"},
      {"G on a port row's start", Command::kEdPort, {kEnter}, "G", 0, "\"G\" is not a hex number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool boxClosed : {false, true}) {
      restart();
      writeBoard(0x9000, {0x11, 0x22});
      setPorts(0x10, {0x31});
      app->views().memoryWindow().setStart(0x9000);
      app->views().portWindow().setStart(0x10);
      run(Command::kVisMemory);
      run(Command::kVisPort);
      for (KeyCode k : c.keys) p.keys.press(k);
      p.keys.type(c.typed);
      for (int i = 0; i < c.rubbedOut; ++i) p.keys.press(kBackspace);
      p.keys.press(kEnter);
      if (boxClosed) p.keys.press({kEsc, kEsc});
      AppFixture::run(c.command);
      if (!boxClosed) {
        EXPECT_TRUE(screenShows(c.message));
        EXPECT_TRUE(screenShows("the value is unchanged"));
        continue;
      }
      EXPECT_TRUE(p.keys.empty());
      EXPECT_EQ(app->memoryLink().readMemoryByte(0x9000), 0x11);
      EXPECT_EQ(app->memoryLink().readMemoryByte(0x9001), 0x22);
      EXPECT_EQ(app->memoryLink().readPort(0x10), 0x31);
      EXPECT_EQ(app->views().memoryWindow().start(), 0x9000);
      EXPECT_EQ(app->views().portWindow().start(), 0x10);
      EXPECT_EQ(memoryRow(0, 1, 10), "9000:11 22");
      EXPECT_EQ(portRow(0).substr(0, 5), "10:31");
    }
  }
}

// Without heap for the scratch the port window is not read, and the user is told.
TEST_F(MemoryPortTest, NoHeapForThePortScratchIsSaid) {
  mailbox();  // those of Initialize
  app->heap().take(app->heap().freeBytes() - PortWindow::kScratchSize / 2);
  run(Command::kVisPort);  // the script ends in the box
  EXPECT_EQ(mailbox(), Log{});
  EXPECT_TRUE(screenShows(PortWindow::kNoScratch));
}

// After a Step the windows are read again only with Refr.Memory and Refr.Port on; left alone,
// their frames say their values are not current.
TEST_F(MemoryPortTest, RefreshedAfterAStepWhenTheOptionsSaySo) {
  program({" ORG 8000H", " LD A,42H", " LD (9000H),A", " OUT (10H),A", " NOP", " NOP"});
  app->views().memoryWindow().setStart(0x9000);
  app->views().portWindow().setStart(0x10);
  run(Command::kVisMemory);
  run(Command::kVisPort);
  app->lines().setCurrentLine(2);
  for (int i = 0; i < 3; ++i) run(Command::kStep);
  ASSERT_EQ(app->memoryLink().readMemoryByte(0x9000), 0x42) << "the program ran";
  EXPECT_EQ(memoryRow(0, 1, 7), "9000:00");
  EXPECT_EQ(portRow(0).substr(0, 5), "10:FF");
  // What they show is from before the steps, and their frames say so.
  const auto frames = [&] {
    return text(MemoryWindow::kWindow.left, MemoryWindow::kWindow.bottom, 41) + "|" +
           text(PortWindow::kWindow.left, PortWindow::kWindow.bottom, 29);
  };
  const auto stale = [](const std::string& edge) {
    return edge.find("not current") != std::string::npos || edge.find(" old ") != std::string::npos;
  };
  const std::string before = frames();
  EXPECT_TRUE(stale(before.substr(0, 41))) << before;
  EXPECT_TRUE(stale(before.substr(42))) << before;

  Form& options = app->settings().runOptions();
  options.field(Settings::kRefreshMemory).set = true;
  options.field(Settings::kRefreshPort).set = true;
  run(Command::kStep);
  EXPECT_EQ(memoryRow(0, 1, 7), "9000:42");
  EXPECT_EQ(portRow(0).substr(0, 5), "10:42");
  EXPECT_FALSE(stale(frames())) << frames();
}

// Reads over a line with nothing behind it: the link's box says so, and the values show "--",
// not what the buffer held before.
using MemoryWindowFailureTest = testing::AppFixture;

TEST_F(MemoryWindowFailureTest, AFailedReadShowsTheLinksBoxAndNoStaleValues) {
  startWithNothingBehindPort(0);
  if (HasFatalFailure()) return;
  for (auto& b : app->memoryLink().dataBuffer()) b = 0x5A;
  // The reset looks for the device again and says it still cannot be opened; Esc, and the
  // script ends in the link's first box.
  p.keys.press(key::kEsc);
  untilScriptEnds([&] { app->runControl().initialize(); });
  EXPECT_TRUE(screenShows("Failure in RS232 interface"));

  startWithNothingBehindPort(0);
  if (HasFatalFailure()) return;
  for (int i = 0; i < 60; ++i) p.keys.press(key::kEsc);
  for (auto& b : app->memoryLink().dataBuffer()) b = 0x5A;
  app->views().memoryWindow().setStart(0x9000);
  untilScriptEnds([&] { app->runControl().initialize(); });
  const int top = MemoryWindow::kWindow.top + 1;
  EXPECT_EQ(text(2, top, 38), "9000:-- -- -- -- -- -- -- --          ");
  EXPECT_EQ(text(PortWindow::kWindow.left + 1, top, 26), "00:-- -- -- -- XX XX XX XX");
}

}  // namespace
}  // namespace kavri
