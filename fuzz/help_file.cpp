// The help file: the index read at start-up and the pages of the help viewer.
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "fuzz/support.h"
#include "fuzz/toolkit.h"

namespace kavri::fuzz {

namespace {

// The input serves as the help file: its index is built, then a hint and a page are shown for each
// topic, with scripted keys driving the viewer. Heap use is compared around each stage, so a block
// kept too long or charged wrongly shows up at once. This cap includes the two fixed topics, which
// leaves room for six from the index.
constexpr std::size_t kTopicsTried = 8;

}  // namespace

void helpFile(Input in) {
  TempFile file(in);
  Toolkit t;
  HeadlessPlatform& platform = t.platform;
  Heap& heap = t.heap;
  Screen& screen = t.screen;
  Keyboard& keyboard = t.keyboard;
  Menus& menus = t.menus;
  HelpViewer help(screen, keyboard, menus, heap, [&](std::string_view) { return file.path(); });
  menus.setHelp(&help);
  help.fileName = "KAVRI.HLP";

  const std::size_t heapBefore = heap.usedBytes();
  help.buildIndex();
  std::size_t stored = 0;
  std::vector<std::string> topics{"Edit", "no such topic"};
  for (const auto& slot : help.index()) {
    if (!slot) continue;
    ++stored;
    if (slot->size() > HelpViewer::kLineMax) fail("index line " + escaped(*slot));
    if (slot->starts_with("#:") && topics.size() < kTopicsTried) topics.push_back(slot->substr(2));
  }
  // Each stored line is charged one whole block whatever its length, so three lines must cost
  // exactly three blocks.
  if (heap.usedBytes() != heapBefore + stored * HelpViewer::kLineBlock)
    fail("the index holds " + std::to_string(stored) + " lines but charged " +
         std::to_string(heap.usedBytes() - heapBefore) + " bytes");

  for (const std::string& topic : topics) {
    help.showHint(topic);
    // Measured after the hint, so the comparison below covers the page alone.
    const std::size_t heapBeforePage = heap.usedBytes();
    // The keys are queued beforehand because showHelp reads them itself. Esc comes last: a viewer
    // that asks for more runs the script out, and one that returns early leaves keys behind.
    platform.keys.press({key::kPgDn, key::kDown, key::kPgDn, key::kDown, key::kUp, key::kPgUp,
                         key::kPgUp, key::kEsc});
    try {
      help.showHelp(topic);
    } catch (const ScriptEnded&) {
      fail("the help viewer of " + escaped(topic) + " did not end on Esc");
    }
    if (!platform.keys.empty()) fail("the help viewer left keys unread");
    if (heap.usedBytes() != heapBeforePage)
      fail("the help page of " + escaped(topic) + " did not give its heap back");
  }
  help.clearIndex();
  if (heap.usedBytes() != heapBefore) fail("clearIndex did not give the index back");
}

}  // namespace kavri::fuzz
