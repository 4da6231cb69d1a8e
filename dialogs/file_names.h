#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_name.h"

namespace kavri {

// File names as the file dialogs take them, without a screen. The dialogs upper-case what is
// typed, so a name is looked up case-insensitively where its exact spelling does not exist; "/"
// separates directories ("\\" too), a leading "~/" is the home directory, and "*" and "?" match
// case-insensitively within the file name.

constexpr std::size_t kFileNameMax = 79;   // characters the name line takes
constexpr std::size_t kFileListMax = 299;  // names one search collects
constexpr std::size_t kChooserNameWidth = 12;
constexpr char kCutMark = '\xAF';  // "»": the chooser shows a longer name cut with it

// Where typed names start from: relative names from the working directory, "~/" from home.
struct FileContext {
  std::filesystem::path workDir;
  std::filesystem::path home;
  // Whether names on the disk are read as UTF-8 (the character set of the locale) when shown.
  bool utf8Names = true;
  // The process's working directory, $HOME (the working directory when it is unset) and
  // whether the locale's character set is UTF-8.
  static FileContext current();
};

// The name with "\\" turned into "/".
std::string withSlashes(std::string_view name);
bool hasWildcards(std::string_view name);
// Adds "." and the extension when the file name (never a directory name) has no ".".
std::string withDefaultExtension(std::string_view name, std::string_view extension);
// Whether the file name part is nothing but "." and the extension: an empty name.
bool emptyFileName(std::string_view name, std::string_view extension);

// "*" any run of characters, "?" any one; letters match in either case.
bool matchesPattern(std::string_view pattern, std::string_view name);
// Name order: letters compared without case, then byte by byte, so the order is total.
bool nameBefore(std::string_view a, std::string_view b);
// A name from the disk as the screen's code page 437 shows it. With `utf8` each UTF-8 character
// is its code page 437 letter ("né" shows as n and 82h); a character the code page lacks, a byte
// that is no part of a UTF-8 character, and without `utf8` every byte of 80h and up, shows as
// kNotShownMark, one for each. Control characters show the mark too. The name itself is never
// changed: a file is opened by the bytes it has.
constexpr char kNotShownMark = '\xA8';  // "¿"
std::string shownName(std::string_view name, bool utf8);
// The bytes of the character at byte `at` of `name` that shownName shows in one column: a whole
// UTF-8 character with `utf8`, else one byte.
std::size_t shownLength(std::string_view name, std::size_t at, bool utf8);
// A name as the chooser's 12 columns show it: whole when it fits, else its first 11 characters
// and the cut mark.
std::string chooserText(std::string_view name);

// The name made absolute: "~/" expanded, relative names from the working directory, "\\" as
// "/", "." and ".." taken out. No directory is read.
std::filesystem::path fullPath(std::string_view name, const FileContext& context);

// What a search for a name or pattern found.
struct FileSearch {
  enum class Outcome { kFound, kNoMatch, kError };
  Outcome outcome = Outcome::kNoMatch;
  // The real directory the name leads to (each directory found in any case); empty on kError.
  std::filesystem::path directory;
  // The matching regular files in name order: one for a name found, at most 299 for a pattern.
  std::vector<std::string> names;
  std::size_t total = 0;  // how many matched; more than names.size() when the list is cut
  std::string problem;    // why the search failed (kError), as the system says it
};

// Searches for `name`: the directories component by component, the exact spelling first, else
// the first in name order of those that differ only in case; then the file name the same way (a
// regular file), or every regular file a pattern matches. A directory that is missing or cannot
// be read, or a path through a file, is kError.
FileSearch searchFiles(std::string_view name, const FileContext& context);

// The file to open or write for a name: the file found, else the name's file name as typed in
// the real directory; the full path when the directory cannot be found (opening it then fails).
std::filesystem::path filePath(std::string_view name, const FileContext& context);

}  // namespace kavri
