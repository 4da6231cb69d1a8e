#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// The help file and its two views: the hint line on row 25, from an index of topic headers and
// titles read at start-up, and the help viewer, a full-screen window paging through a topic.
class HelpViewer final : public HelpService {
 public:
  // The hint index: a header and a title for each of the first topics of the file, as many as
  // the menus' titles and items need (the help file puts those topics first).
  static constexpr std::size_t kIndexedTopics = 50;
  static constexpr std::size_t kIndexSlots = 2 * kIndexedTopics;
  static constexpr std::size_t kPageSlots = 199;
  static constexpr std::size_t kLineBlock = 81;  // heap block of one stored line
  static constexpr std::size_t kLineMax = 80;
  static constexpr std::string_view kDosError = "Dos Error in Help file";

  // `resolve` turns the help file name into the path to open (the data-file search).
  using Resolver = std::function<std::filesystem::path(std::string_view name)>;

  HelpViewer(Screen& screen, Keyboard& keyboard, Menus& menus, Heap& heap, Resolver resolve);
  ~HelpViewer() override;
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  std::string fileName;  // empty: no help at all

  void clearIndex();
  void buildIndex();
  void showHint(std::string_view topic) override;
  void showHelp(std::string_view topic) override;

  // The stored index lines, for tests (empty optional = empty slot).
  const std::array<std::optional<std::string>, kIndexSlots>& index() const { return index_; }

 private:
  bool openFile(std::vector<std::string>& lines);
  template <typename Take>
  bool withText(Take&& take);
  template <typename Take>
  bool forEachLine(Take&& take);
  static std::string_view nextLine(std::string_view& rest);
  void reportMissingFile();
  void drawPage(const std::vector<std::string>& page, std::size_t top);

  Screen& screen_;
  Keyboard& keyboard_;
  Menus& menus_;
  Heap& heap_;
  Resolver resolve_;
  bool reportingMissingFile_ = false;  // F1 in that very error box must not ask again
  std::array<std::optional<std::string>, kIndexSlots> index_;
};

}  // namespace kavri
