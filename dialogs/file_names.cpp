/*
 * Resolves a typed file name to a path on the disk, and turns names from the disk into text for
 * the screen. A typed name is made absolute with the directories in the FileContext, then followed
 * from the root one directory at a time, each part tried as spelt and then in any ASCII case. The
 * last part is looked up as one file or matched as a pattern, and filePath builds on that search
 * to give a path to open or write. Nothing is cached between calls, so a repeated search sees the
 * disk as it is then.
 */
#include "dialogs/file_names.h"

#include <langinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/cp437.h"

namespace kavri {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only, whatever the locale: the bytes of a UTF-8 letter pass unchanged, so
// accented letters must agree in case to match.
char lowerOf(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerOf(x) == lowerOf(y);
         });
}

// Follows symbolic links. A failed status call does not throw and counts as "not a regular file".
bool isRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(p, ec));
}

// The entries of `dir` that `keep` accepts, in name order; false with `problem` set when the
// directory cannot be read.
template <typename Keep>
bool listDirectory(const fs::path& dir, Keep keep, std::vector<std::string>& names,
                   std::string& problem) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A failed increment sets ec, which ends the loop and is reported below; names may then hold
  // part of the list, so callers drop it on false.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (keep(name, it->path())) names.push_back(name);
  }
  if (ec) {
    problem = ec.message();
    return false;
  }
  // Directory order is unspecified; callers count on this order when they take the first name or
  // cut the list.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return nameBefore(a, b); });
  return true;
}

// The entry of `dir` spelt `name` in any case that `kind` accepts: the exact spelling, else the
// first in name order. Empty when there is none; false when the directory cannot be read.
template <typename Kind>
bool findIgnoringCase(const fs::path& dir, const std::string& name, Kind kind, std::string& found,
                      std::string& problem) {
  found.clear();
  // The exact spelling wins and needs no listing, so it also works in a directory that may be
  // entered but not read.
  if (kind(dir / name)) {
    found = name;
    return true;
  }
  std::vector<std::string> names;
  if (!listDirectory(
          dir,
          [&](const std::string& entry, const fs::path& p) {
            return sameIgnoringCase(entry, name) && kind(p);
          },
          names, problem))
    return false;
  // When only the case differs the choice is fixed: with "SRC" and "Src" on the disk, "src" gives
  // "SRC", because nameBefore settles equal folded names by their bytes.
  if (!names.empty()) found = names.front();
  return true;
}

}  // namespace

// nl_langinfo answers for the locale in force, so the program has to call setlocale first for a
// UTF-8 environment to be noticed. workDir is settled before home because it stands in for a HOME
// that is unset or empty.
FileContext FileContext::current() {
  FileContext c;
  std::error_code ec;
  c.workDir = fs::current_path(ec);
  if (ec) c.workDir = "/";
  const char* home = std::getenv("HOME");
  c.home = home != nullptr && *home != '\0' ? fs::path(home) : c.workDir;
  c.utf8Names = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return c;
}

std::string withSlashes(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool hasWildcards(std::string_view name) {
  return fileNamePart(name).find_first_of("*?") != std::string_view::npos;
}

// A dot anywhere in the file part counts as an extension, so "MAIN." stays as it is while "MAIN"
// with "PAS" becomes "MAIN.PAS".
std::string withDefaultExtension(std::string_view name, std::string_view extension) {
  std::string s(name);
  if (fileNamePart(name).find('.') == std::string_view::npos) {
    s += '.';
    s += extension;
  }
  return s;
}

// Recognises what withDefaultExtension makes of an empty file name, the dot and extension alone,
// so call it after the extension was added. The comparison is case sensitive.
bool emptyFileName(std::string_view name, std::string_view extension) {
  const std::string_view file = fileNamePart(name);
  return file.size() == extension.size() + 1 && file.front() == '.' && file.substr(1) == extension;
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the last "*" seen.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || lowerOf(pattern[p]) == lowerOf(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last "*" take one more character and tries again behind it. With "a*bc" and
      // "abxbc", the "b" at index 1 matches but "x" is not "c"; mark moves on to 2, then 3, where
      // "bc" fits the end.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Orders by folded letters first and by bytes on a tie, so two different names never compare equal
// and sorting gives one fixed result.
bool nameBefore(std::string_view a, std::string_view b) {
  const auto folded = [](char x, char y) { return lowerOf(x) < lowerOf(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;
}

namespace {
// The UTF-8 character at byte `at` of `name` and its length in bytes; length 0 when the bytes
// there are no whole character (no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t utf8Character(std::string_view name, std::size_t at, char32_t& c) {
  const auto b = static_cast<std::uint8_t>(name[at]);
  std::size_t length = 0;
  c = 0;
  // Starting at C2h leaves out C0h and C1h, which could only begin overlong forms. As an example
  // of the decoding, E2h 82h ACh gives 2h, then 82h, then 20ACh.
  if (b >= 0xC2 && b <= 0xDF) length = 2, c = b & 0x1F;
  if (b >= 0xE0 && b <= 0xEF) length = 3, c = b & 0x0F;
  if (b >= 0xF0 && b <= 0xF4) length = 4, c = b & 0x07;
  if (length == 0 || at + length > name.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto n = static_cast<std::uint8_t>(name[at + k]);
    if ((n & 0xC0) != 0x80) return 0;
    c = (c << 6) | (n & 0x3F);
  }
  if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
      (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return 0;
  return length;
}
}  // namespace

// Never returns 0, so a loop that steps by it always advances; a byte that starts no whole
// character counts as one. The steps must agree with those of shownName, since the name editor
// places its cursor by them. `at` must lie inside the name.
std::size_t shownLength(std::string_view name, std::size_t at, bool utf8) {
  char32_t c = 0;
  const auto b = static_cast<std::uint8_t>(name[at]);
  const std::size_t length = utf8 && b >= 0x80 ? utf8Character(name, at, c) : 0;
  return length > 0 ? length : 1;
}

// Gives one output byte for each character or undecodable byte, so the size of the result is its
// width in columns.
std::string shownName(std::string_view name, bool utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<std::uint8_t>(name[i]);
    if (b < 0x80) {
      out += b < 0x20 || b == 0x7F ? kNotShownMark : static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t length = utf8 ? utf8Character(name, i, c) : 0;
    if (length == 0) {
      out += kNotShownMark;
      ++i;
      continue;
    }
    const auto letter = cp437::fromUnicode(c);
    // Code page 437's 7Fh (U+2302) stands where DEL does: marked, as DEL is.
    out +=
        letter && *letter >= 0x20 && *letter != 0x7F ? static_cast<char>(*letter) : kNotShownMark;
    i += length;
  }
  return out;
}

// Cuts by bytes, so it expects text that already went through shownName, where a byte is a column;
// a raw UTF-8 name could be split inside a letter.
std::string chooserText(std::string_view name) {
  if (name.size() <= kChooserNameWidth) return std::string(name);
  std::string s(name.substr(0, kChooserNameWidth - 1));
  s += kCutMark;
  return s;
}

fs::path fullPath(std::string_view name, const FileContext& context) {
  std::string s = withSlashes(name);
  fs::path p;
  // Two characters are dropped, not one: a remainder that began with "/" would be absolute and
  // replace home in the join. For "~" alone the minimum keeps substr within the string.
  if (s == "~" || s.starts_with("~/"))
    p = context.home / s.substr(std::min<std::size_t>(2, s.size()));
  else
    p = fs::path(s).is_absolute() ? fs::path(s) : context.workDir / s;
  // "." and ".." are resolved in the text alone, without the disk, so "link/.." is the directory
  // holding the link, not the parent of its target.
  return p.lexically_normal();
}

namespace {
// A directory that could not be read, named with the reason ("src: Permission denied").
std::string named(const fs::path& dir, const std::string& problem) {
  // The root directory has no file name, so it is shown whole, as "/".
  const std::string shown = dir.has_filename() ? dir.filename().string() : dir.string();
  return shown + ": " + problem;
}
}  // namespace

FileSearch searchFiles(std::string_view name, const FileContext& context) {
  FileSearch r;
  const fs::path full = fullPath(name, context);
  // A name that ends in "/" names no file.
  const std::string file = withSlashes(name).ends_with('/') ? "" : full.filename().string();
  const fs::path dirs = withSlashes(name).ends_with('/') ? full : full.parent_path();
  // Clears the directory so that a failed search hands back no half-followed path.
  auto fail = [&](std::string problem) {
    r.outcome = FileSearch::Outcome::kError;
    r.directory.clear();
    r.problem = std::move(problem);
    return r;
  };

  fs::path dir = dirs.root_path();
  for (const fs::path& part : dirs.relative_path()) {
    const std::string component = part.string();
    // A path ending in "/" yields an empty last part, which names no directory to look for.
    if (component.empty()) continue;
    std::string found;
    auto isDirectory = [](const fs::path& p) {
      std::error_code ec;
      return fs::is_directory(fs::status(p, ec));
    };
    if (!findIgnoringCase(dir, component, isDirectory, found, r.problem))
      return fail(named(dir, r.problem));
    if (found.empty()) {
      // The part of the path that failed is named with the reason.
      std::error_code ec;
      const fs::file_status st = fs::status(dir / component, ec);
      const std::errc why =
          fs::exists(st) ? std::errc::not_a_directory : std::errc::no_such_file_or_directory;
      return fail(component + ": " + std::make_error_code(why).message());
    }
    // Continues with the spelling found on the disk, so the resulting directory can differ in case
    // from what was typed.
    dir /= found;
  }
  r.directory = dir;
  if (file.empty()) return r;

  if (hasWildcards(file)) {
    std::vector<std::string> names;
    if (!listDirectory(
            dir,
            [&](const std::string& entry, const fs::path& p) {
              return matchesPattern(file, entry) && isRegularFile(p);
            },
            names, r.problem))
      return fail(named(dir, r.problem));
    // Counted before the cut, so the chooser can tell how many files matched beyond those listed.
    r.total = names.size();
    if (names.size() > kFileListMax) names.resize(kFileListMax);
    r.names = std::move(names);
  } else {
    std::string found;
    if (!findIgnoringCase(dir, file, isRegularFile, found, r.problem))
      return fail(named(dir, r.problem));
    if (!found.empty()) r.names.push_back(found);
    r.total = r.names.size();
  }
  // kFound guarantees at least one name, which filePath relies on when it takes the front one.
  if (!r.names.empty()) r.outcome = FileSearch::Outcome::kFound;
  return r;
}

fs::path filePath(std::string_view name, const FileContext& context) {
  const FileSearch found = searchFiles(name, context);
  switch (found.outcome) {
    case FileSearch::Outcome::kFound:
      return found.directory / found.names.front();
    case FileSearch::Outcome::kNoMatch:
      // For a file yet to be created: the directory in its spelling on the disk, the file name as
      // typed.
      return found.directory / std::string(fileNamePart(withSlashes(name)));
    case FileSearch::Outcome::kError:
      break;
  }
  // After an error the path is the typed one made absolute, with no case matched against the disk.
  return fullPath(name, context);
}

}  // namespace kavri
