#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shell/dispatcher.h"
#include "shell/file_commands.h"
#include "shell/program.h"
#include "shell/toolkit.h"
#include "symbols/symbol_table.h"

namespace kavri {

// The names the program knows for target addresses and Load Symbols, which adds a file's. As a
// SymbolLookup it answers the program's own labels first, while the program is assembled (the
// label table then holds what the lines say), then the names loaded; the disassembler, the
// Break-Points editor, the memory window and the register window read it.
class SymbolCommands final : public SymbolLookup {
 public:
  SymbolCommands(Toolkit& tk, Program& program, const FileCommands& files)
      : tk_(tk), program_(program), files_(files) {}

  void registerCommands(Dispatcher& d);
  // Run after a load changed the names (the register window shows the PC's routine).
  void setNamesChanged(std::function<void()> changed) { namesChanged_ = std::move(changed); }
  // Load Symbols: a symbol file read and its names added; a note says what it gave.
  void loadSymbols();

  const SymbolTable& loaded() const { return loaded_; }

  std::optional<std::uint16_t> addressOf(std::string_view name) const override;
  std::optional<std::string_view> nameAt(std::uint16_t address) const override;
  std::optional<NearName> nearest(std::uint16_t address) const override;

 private:
  // Whether the program's label table is what its lines say.
  bool labelsCurrent() const { return !program_.lines.needsCompile(); }
  // The labels the program's lines carry.
  std::unordered_set<std::string> programLabels() const;

  Toolkit& tk_;
  Program& program_;
  const FileCommands& files_;
  SymbolTable loaded_;
  std::string fileName_;  // the last file loaded, offered again
  std::function<void()> namesChanged_;
};

}  // namespace kavri
