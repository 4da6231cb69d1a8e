#include "dialogs/help.h"

#include <fstream>
#include <memory>

namespace kavri {

namespace {
// The hint line is row 25; the help window covers rows 2 to 24 of the whole width.
constexpr int kHintRow = VideoMemory::kRows;
constexpr int kHelpLeft = 1, kHelpTop = 2, kHelpRight = VideoMemory::kCols,
              kHelpBottom = VideoMemory::kRows - 1;
// Where the hint line shows "F1" and "Help │ " + the topic's title.
constexpr int kHintKeyColumn = 2, kHintTextColumn = 5;
// PgUp and PgDn move by 20 lines of the 21 a page shows.
constexpr std::size_t kPageStep = 20;
}  // namespace

HelpViewer::HelpViewer(Screen& screen, Keyboard& keyboard, Menus& menus, Heap& heap,
                       Resolver resolve)
    : screen_(screen),
      keyboard_(keyboard),
      menus_(menus),
      heap_(heap),
      resolve_(std::move(resolve)) {}

HelpViewer::~HelpViewer() {
  clearIndex();
}

void HelpViewer::clearIndex() {
  for (auto& slot : index_) {
    if (slot) heap_.give(kLineBlock);
    slot.reset();
  }
}

// The whole help file, handed to `take` as one piece of text; false when it cannot be opened.
// Read at once into a buffer left unfilled before the read: the hint index reads it at every start.
template <typename Take>
bool HelpViewer::withText(Take&& take) {
  std::ifstream in(resolve_ ? resolve_(fileName) : std::filesystem::path(fileName),
                   std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  std::unique_ptr<char[]> text;
  std::size_t length = 0;
  if (size > 0) {
    text = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(text.get(), size);
    length = static_cast<std::size_t>(in.gcount());
  }
  take(std::string_view(text.get(), length));
  return true;
}

// The next line of `rest` (LF or CR LF removed, cut to 80 characters); `rest` moves past it.
std::string_view HelpViewer::nextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.substr(0, kLineMax);
}

// The help file's lines, each handed to `take` until it answers false.
template <typename Take>
bool HelpViewer::forEachLine(Take&& take) {
  return withText([&](std::string_view rest) {
    while (!rest.empty() && take(nextLine(rest))) {
    }
  });
}

bool HelpViewer::openFile(std::vector<std::string>& lines) {
  return forEachLine([&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
}

void HelpViewer::reportMissingFile() {
  if (reportingMissingFile_) return;
  reportingMissingFile_ = true;
  menus_.errorBox(false, kDosError);
  reportingMissingFile_ = false;
}

void HelpViewer::buildIndex() {
  if (fileName.empty()) return;
  std::size_t slot = 0;
  auto store = [&](std::string_view text) {
    if (slot >= kIndexSlots || !heap_.take(kLineBlock)) return false;
    index_[slot++] = std::string(text);
    return true;
  };
  // A topic's header is a line with "#:" in its first 80 characters; the line after it is its
  // title. The search goes from header to header, not line by line.
  const bool opened = withText([&](std::string_view text) {
    std::size_t from = 0;
    while (slot < kIndexSlots) {
      const std::size_t mark = text.find("#:", from);
      if (mark == std::string_view::npos) return;
      const std::size_t lineStart = mark == 0 ? 0 : text.rfind('\n', mark - 1) + 1;
      if (mark + 2 - lineStart > kLineMax) {
        from = mark + 1;
        continue;
      }
      std::string_view rest = text.substr(lineStart);
      if (!store(nextLine(rest)) || slot >= kIndexSlots || rest.empty()) return;
      if (!store(nextLine(rest))) return;
      from = text.size() - rest.size();
    }
  });
  if (!opened) reportMissingFile();
}

void HelpViewer::showHint(std::string_view topic) {
  const std::string header = "#:" + std::string(topic);
  const std::string* title = nullptr;
  for (std::size_t i = 0; i < kIndexSlots && index_[i]; ++i) {
    if (*index_[i] == header) {
      if (i + 1 < kIndexSlots && index_[i + 1]) title = &*index_[i + 1];
      break;
    }
  }
  const ScreenState saved = screen_.saveState();
  Console& con = screen_.console();
  const Colours& c = screen_.colours();
  con.setWindow(1, kHintRow, VideoMemory::kCols, kHintRow);
  con.setTextAttr(c.menuNormal);
  con.clearWindow();
  if (title) {
    screen_.writeText(kHintKeyColumn, 1, "F1", c.menuHotKey);
    screen_.writeText(kHintTextColumn, 1, "Help \xB3 " + *title, c.menuNormal);
  }
  screen_.updateCursor();
  screen_.restoreState(saved);
}

void HelpViewer::drawPage(const std::vector<std::string>& page, std::size_t top) {
  const Colours& c = screen_.colours();
  const int rows = screen_.console().windowHeight();
  const int width = screen_.console().windowWidth();
  for (int r = 1; r <= rows; ++r) {
    std::size_t n = top + static_cast<std::size_t>(r) - 1;  // 1-based page line
    std::string text = n <= page.size() ? page[n - 1] : "";
    if (static_cast<int>(text.size()) < width)
      text.append(static_cast<std::size_t>(width) - text.size(), ' ');
    screen_.writeText(1, r, text, c.helpText);
  }
}

void HelpViewer::showHelp(std::string_view topicWithMarks) {
  if (fileName.empty()) return;
  const std::string topic = withoutMarks(topicWithMarks);
  std::vector<std::string> lines;
  if (!openFile(lines)) {
    reportMissingFile();
    return;
  }
  std::vector<std::string> page;
  const std::string header = "#:" + topic;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != header) ++i;
  if (i < lines.size()) {
    i += 2;  // the header and the title line
    for (; i < lines.size() && lines[i] != "#." && page.size() < kPageSlots; ++i) {
      if (!heap_.take(kLineBlock)) break;
      page.push_back(lines[i]);
    }
  }

  const Colours& c = screen_.colours();
  menus_.drawStatusLine(&menus_.viewerStatus());
  screen_.openWindow(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, " Help ", c.helpFrame,
                     c.helpFrame);
  screen_.console().setTextAttr(c.helpText);
  screen_.console().clearWindow();
  std::size_t top = 1;
  auto exists = [&](std::size_t n) { return n >= 1 && n <= page.size(); };
  for (;;) {
    drawPage(page, top);
    keyboard_.waitForKey();
    const KeyCode k = keyboard_.lastKey();
    if (k == key::kEsc) break;
    if (k == key::kUp && top > 1) --top;
    if (k == key::kDown && exists(top + 1)) ++top;
    if (k == key::kPgUp) top = top > kPageStep + 1 ? top - kPageStep : 1;
    if (k == key::kPgDn && exists(top + kPageStep)) top += kPageStep;
  }
  screen_.closeWindow();
  heap_.give(page.size() * kLineBlock);
}

}  // namespace kavri
