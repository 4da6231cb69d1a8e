#include "source/source_file.h"

#include <fstream>
#include <system_error>

#include "base/numfmt.h"
#include "base/text_file.h"

namespace kavri {

std::string sourceTextLine(const SourceLine& line) {
  std::string text = padRight(line.label(), 9);
  text += padRight(line.instruction(), 13);
  if (line.hasExtension()) {
    if (line.instruction().find("DEFM") != std::string::npos) {
      text += '\'';
      text += line.extension();
      text += '\'';
    } else {
      text += ';';
      text += line.extension();
    }
  }
  return text;
}

std::string listingLine(int number, const SourceLine& line) {
  return decText(number, 4) + " " + line.address() + ":" + padRight(line.code(), 9) +
         sourceTextLine(line);
}

void parseSourceLine(LineTable& lines, int slot, std::string_view s) {
  const bool defm = s.find("DEFM") != std::string_view::npos;
  const std::size_t semicolon = s.find(';');
  const std::size_t apostrophe = s.find('\'');
  // A message that holds ";" is a message, not a comment: the DEFM rule comes first when its
  // opening apostrophe stands before the ";".
  if (defm && apostrophe != std::string_view::npos &&
      (semicolon == std::string_view::npos || apostrophe < semicolon)) {
    std::size_t end = s.size() - 1;  // the closing apostrophe
    lines.setExtension(slot, end > apostrophe + 1 ? s.substr(apostrophe + 1, end - apostrophe - 1)
                                                  : std::string_view());
    s = s.substr(0, apostrophe);
  } else if (semicolon != std::string_view::npos) {
    // Without a block for the comment the comment stays in the text.
    if (lines.setExtension(slot, s.substr(semicolon + 1))) s = s.substr(0, semicolon);
    if (defm) {
      // A DEFM line whose ";" comes first keeps an empty message.
      lines.setExtension(slot, "");
      s = s.substr(0, semicolon);
    }
  }
  SourceLine& line = lines.line(slot);
  if (std::size_t blank = s.find(' '); blank != std::string_view::npos) {
    line.setLabel(s.substr(0, blank));
    s = s.substr(blank + 1);
  }
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  // Blanks after the instruction are the field's padding; any other text past the field is
  // cut, and the line says so.
  s = s.substr(first);
  s = s.substr(0, s.find_last_not_of(' ') + 1);
  const bool cut = s.size() > SourceLine::kInstructionMax;
  s = s.substr(0, SourceLine::kInstructionMax);
  line.setInstruction(s.substr(0, s.find_last_not_of(' ') + 1));
  if (cut) line.markInstructionCut();
}

int readTextLines(std::istream& in, const std::function<bool(std::string_view)>& line) {
  std::string text;
  int n = 0;
  while (readLine(in, text)) {
    if (text.size() > kTextLineMax) text.resize(kTextLineMax);
    ++n;
    if (!line(text)) break;
  }
  return n;
}

bool writeFileReplacing(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path temp = path;
  temp += ".kavri-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

bool loadSourceFile(LineTable& lines, const std::filesystem::path& path) {
  lines.clearSource();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  int count = 0;
  readTextLines(in, [&](std::string_view text) {
    int slot = count + 1;
    if (slot > 1 && !lines.allocateLine(slot)) return false;
    parseSourceLine(lines, slot, text);
    count = slot;
    return count < LineTable::kLineLimit;
  });
  lines.setLineCount(count);
  return !in.bad();
}

std::string sourceFileText(const LineTable& lines, int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    out += sourceTextLine(lines.line(i));
    out += "\r\n";
  }
  return out;
}

std::string listingFileText(const LineTable& lines) {
  std::string out;
  for (int i = 1; i <= lines.lineCount(); ++i) {
    out += listingLine(i, lines.line(i));
    out += "\r\n";
  }
  return out;
}

}  // namespace kavri
