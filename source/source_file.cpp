#include "source/source_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "base/file_check.h"
#include "base/numfmt.h"
#include "base/text_file.h"
#include "platform/pending_file.h"

namespace kavri {

namespace {

// Appends the text padded with blanks to `width`, as padRight.
void appendPadded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void appendSourceTextLine(std::string& out, const SourceLine& line) {
  appendPadded(out, line.label(), 9);
  appendPadded(out, line.instruction(), 13);
  if (line.hasExtension()) {
    const bool message = line.instruction().find("DEFM") != std::string::npos;
    out += message ? '\'' : ';';
    out += line.extension();
    if (message) out += '\'';
  }
}

void appendListingLine(std::string& out, int number, const SourceLine& line) {
  // A field longer than its record's capacity (never stored so) takes the general path too.
  if (number < 0 || line.address().size() > SourceLine::kAddressMax ||
      line.code().size() > SourceLine::kCodeMax || line.label().size() > SourceLine::kLabelMax ||
      line.instruction().size() > SourceLine::kInstructionMax) {
    out += decText(number, 4);
    out += ' ';
    out += line.address();
    out += ':';
    appendPadded(out, line.code(), 9);
    appendSourceTextLine(out, line);
    return;
  }
  // The fields up to the comment have bounded widths (the record's capacities): they are put
  // together in one buffer and appended at once.
  // Blanks first: each field is then copied in at its column and its padding is already there.
  std::array<char, 10 + 1 + SourceLine::kAddressMax + 1 + 9 + 9 + 13 + SourceLine::kInstructionMax>
      text;
  text.fill(' ');
  std::size_t n = 0;
  auto put = [&](std::string_view field, std::size_t width) {
    std::memcpy(text.data() + n, field.data(), field.size());
    n += std::max(field.size(), width);
  };
  // Right-aligned in four columns, as decText(number, 4).
  std::array<char, 10> digits{};
  std::size_t count = 0;
  auto u = static_cast<unsigned>(number);
  do {
    digits[count++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (count < 4) n += 4 - count;
  while (count > 0) text[n++] = digits[--count];
  ++n;
  put(line.address(), 0);
  text[n++] = ':';
  put(line.code(), 9);
  put(line.label(), 9);
  put(line.instruction(), 13);
  out.append(text.data(), n);
  if (line.hasExtension()) {
    const bool message = line.instruction().find("DEFM") != std::string::npos;
    out += message ? '\'' : ';';
    out += line.extension();
    if (message) out += '\'';
  }
}

}  // namespace

std::string sourceTextLine(const SourceLine& line) {
  std::string text;
  appendSourceTextLine(text, line);
  return text;
}

std::string dosError(std::string_view reason) {
  // The error box holds four rows: a long path loses its middle, so that the start, the file's
  // own name and the system's reason stay.
  constexpr std::size_t kMax = 220;
  std::string text = std::string(kDosError) + ": " + std::string(reason);
  if (text.size() > kMax)
    text = text.substr(0, kMax / 2 - 2) + "..." + text.substr(text.size() - kMax / 2);
  return text;
}

std::string dosReadError(const std::filesystem::path& path) {
  if (const Opened<void> r = readableFile(path); !r) return dosError(r.reason());
  return dosError("cannot read " + path.string() + ": not a file of this kind");
}

std::string_view labelFileProblem(std::string_view label) {
  if (label.find_first_of(" ;") != std::string_view::npos)
    return "A label holds no blank and no \";\"";
  return {};
}

std::string_view instructionFileProblem(std::string_view instruction) {
  if (instruction.find(';') != std::string_view::npos)
    return "\";\" starts the comment: the instruction cannot hold it (3BH is its code)";
  const std::size_t defm = instruction.find("DEFM");
  if (defm != std::string_view::npos && instruction.find('\'', defm + 4) != std::string_view::npos)
    return "The message of DEFM goes into the comment field, without apostrophes";
  return {};
}

std::string_view storedInstruction(std::string_view typed) {
  return typed.substr(std::min(typed.find_first_not_of(' '), typed.size()));
}

std::string listingLine(int number, const SourceLine& line) {
  std::string text;
  appendListingLine(text, number, line);
  return text;
}

namespace {

// The closing apostrophe of a message that starts after its opening one: the last apostrophe
// followed by nothing but blanks, or by blanks and a ";" comment. npos when the message is not
// closed.
std::size_t closingApostrophe(std::string_view message) {
  for (std::size_t p = message.rfind('\''); p != std::string_view::npos;
       p = p == 0 ? std::string_view::npos : message.rfind('\'', p - 1)) {
    std::size_t next = message.find_first_not_of(' ', p + 1);
    if (next == std::string_view::npos || message[next] == ';') return p;
  }
  return std::string_view::npos;
}

bool blankOnly(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// Another editor's instruction text: a tab, with the blanks around it, separates the mnemonic
// from its operands or the instruction from the comment, so each such run reads as one blank.
std::string withoutTabs(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != ' ' && s[i] != '\t') {
      out += s[i++];
      continue;
    }
    const std::size_t end = std::min(s.find_first_not_of(" \t", i), s.size());
    const std::string_view run = s.substr(i, end - i);
    if (run.find('\t') == std::string_view::npos)
      out += run;
    else
      out += ' ';
    i = end;
  }
  return out;
}

// Searches over a line's few characters as plain loops (no library call per search), each as
// the string_view search named.
// s.find(c)
std::size_t charAt(std::string_view s, char c) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == c) return i;
  return std::string_view::npos;
}
// s.find_first_of(" \t")
std::size_t firstBlankOrTab(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == ' ' || s[i] == '\t') return i;
  return std::string_view::npos;
}
// s.find_first_not_of(" \t")
std::size_t firstNotBlankOrTab(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] != ' ' && s[i] != '\t') return i;
  return std::string_view::npos;
}
// s.find_last_not_of(' ')
std::size_t lastNotBlank(std::string_view s) {
  for (std::size_t i = s.size(); i > 0; --i)
    if (s[i - 1] != ' ') return i - 1;
  return std::string_view::npos;
}

}  // namespace

bool parseSourceLine(LineTable& lines, int slot, std::string_view s) {
  constexpr auto npos = std::string_view::npos;
  SourceLine& line = lines.line(slot);
  bool kept = true;
  bool markCut = false;  // the line no longer says what was written
  // The label is the text before the first blank (or tab, as other editors write); a ";" before
  // it starts a comment, so the line has no label.
  const std::size_t blank = firstBlankOrTab(s);
  if (blank < charAt(s, ';')) {
    line.setLabel(s.substr(0, blank));
    if (line.cut()) kept = false;
    s = s.substr(blank + 1);
  }
  s = s.substr(std::min(firstNotBlankOrTab(s), s.size()));
  // Tabs read as one blank in the instruction; in a comment or a DEFM message they are text and
  // stay, so whatever a record holds is written and read back the same.
  std::string untabbedInstruction;
  auto untabbed = [](std::string_view text, std::string& keep) {
    if (charAt(text, '\t') == npos) return text;
    keep = withoutTabs(text);
    return std::string_view(keep);
  };

  // "DEFM" counts in the instruction, before any ";"; its message starts at the first apostrophe
  // after it, so an apostrophe in the instruction itself (EX AF,AF') is no message.
  const std::size_t semicolon = charAt(s, ';');
  const std::string_view head = s.substr(0, semicolon);
  const std::size_t defm = head.find("DEFM");
  const std::size_t open = defm == npos ? npos : head.find('\'', defm + 4);
  std::string_view instruction = s;
  if (open != npos) {
    instruction = untabbed(s.substr(0, open), untabbedInstruction);
    std::string_view message = s.substr(open + 1);
    if (std::size_t close = closingApostrophe(message); close != npos) {
      // A comment beside the message has no place in the line.
      if (!blankOnly(message.substr(close + 1))) kept = false;
      message = message.substr(0, close);
    }
    // A message that is cut or not stored would give other bytes: the line must not assemble.
    const bool stored = lines.setExtension(slot, message);
    if (!stored || message.size() > SourceLine::kExtensionMax) markCut = true;
  } else if (semicolon != npos) {
    instruction = untabbed(head, untabbedInstruction);
    const std::string_view comment = s.substr(semicolon + 1);
    if (defm != npos) {
      // A DEFM line whose ";" comes first has an empty message; its comment is not kept.
      lines.setExtension(slot, "");
      if (!comment.empty()) kept = false;
    } else if (lines.setExtension(slot, comment)) {
      if (comment.size() > SourceLine::kExtensionMax) kept = false;
    } else {
      // Without a block for the comment the comment stays in the text.
      instruction = untabbed(s, untabbedInstruction);
    }
  } else {
    instruction = untabbed(s, untabbedInstruction);
  }

  // Blanks after the instruction are the field's padding; any other text past the field is
  // cut, and the line says so.
  instruction = instruction.substr(0, lastNotBlank(instruction) + 1);
  if (instruction.size() > SourceLine::kInstructionMax) {
    instruction = instruction.substr(0, SourceLine::kInstructionMax);
    markCut = true;
  }
  line.setInstruction(instruction.substr(0, lastNotBlank(instruction) + 1));
  if (!markCut) return kept;
  line.markInstructionCut();
  return false;
}

int readTextLines(std::istream& in, std::size_t maxLength,
                  const std::function<bool(std::string_view text, bool cut)>& line) {
  std::string text;
  int n = 0;
  while (readLine(in, text)) {
    const bool cut = text.size() > maxLength;
    if (cut) text.resize(maxLength);
    ++n;
    if (!line(text, cut)) break;
  }
  return n;
}

int readTextLines(std::istream& in, const std::function<bool(std::string_view)>& line) {
  return readTextLines(in, kTextLineMax, [&](std::string_view text, bool) { return line(text); });
}

namespace {

namespace fs = std::filesystem;

// The file a save writes: the end of a chain of symbolic links, else the path itself. Empty when
// a link cannot be read or the chain does not end; `error` is then the errno.
fs::path fileBehindLinks(fs::path p, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found) return p;
    if (!ec && !fs::is_symlink(st)) return p;
    fs::path next = ec ? fs::path() : fs::read_symlink(p, ec);
    if (ec) {
      error = ec.value();
      return {};
    }
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  error = ELOOP;
  return {};
}

// 0 when every byte was written, else the errno.
int writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes, syncs (when `sync`) and closes `fd` (closed anyway); 0, or the errno of the first step
// that failed.
int finish(int fd, std::string_view content, bool sync) {
  int error = writeAll(fd, content);
  if (error == 0 && sync && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

std::string randomSuffix() {
  std::random_device rd;
  char text[24];
  std::snprintf(text, sizeof text, "%08x%08x", rd(), rd());
  return text;
}

// 0 when every byte was written at `offset` on, else the errno.
int writeAllAt(int fd, std::string_view content, off_t offset) {
  while (!content.empty()) {
    const ssize_t n = ::pwrite(fd, content.data(), content.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    content.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

// Makes `content` the whole of the open file: written from the start, cut to its length, synced
// (when `sync`). 0 or the errno of the step that failed.
int overwrite(int fd, std::string_view content, bool sync) {
  int error = writeAllAt(fd, content, 0);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) error = errno;
  if (error == 0 && sync && ::fsync(fd) != 0) error = errno;
  return error;
}

// Holds back the signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while it lives;
// one that came meanwhile is taken when it ends.
class DeferredEndSignals {
 public:
  DeferredEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~DeferredEndSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  DeferredEndSignals(const DeferredEndSignals&) = delete;
  DeferredEndSignals& operator=(const DeferredEndSignals&) = delete;

 private:
  sigset_t previous_{};
};

// What went wrong when a file was written where it is, and where its old content went when the
// file could not be put back as it was.
struct Replaced {
  int error = 0;
  bool notPutBack = false;
  fs::path oldContentAt;  // where the old content went, when it could not be put back
};

// For a file the user may write but not replace (its folder takes no new file, or a new file
// could not keep the old one's owner): rewritten where it is. The old content is read first and
// kept in memory; when a step of the write fails it is written back the same way and synced,
// so the file is as it was. Should that fail too, the old content goes to a new file in the
// temporary folder, which the answer names.
Replaced writeInPlace(const fs::path& file, std::string_view content, bool sync) {
  // A signal that ends the program waits until the file holds the new content or the old one.
  const DeferredEndSignals deferred;
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {errno, false, {}};
  std::string old;
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(old.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return {error, false, {}};
    }
    if (n == 0) break;
    old.append(chunk.data(), static_cast<std::size_t>(n));
  }
  Replaced r;
  r.error = overwrite(fd, content, sync);
  if (r.error != 0 && overwrite(fd, old, true) != 0) {
    r.notPutBack = true;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    const fs::path copy =
        (ec ? fs::path("/tmp") : dir) / (file.filename().string() + ".old-" + randomSuffix());
    const int out =
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out >= 0 && finish(out, old, true) == 0) r.oldContentAt = copy;
  }
  if (::close(fd) != 0 && r.error == 0) r.error = errno;
  return r;
}

// What replace() answers for a path that is neither a regular file nor a directory.
constexpr int kNotRegularFile = -1;

// error 0 when `content` is the file now, else the errno of the step that failed or
// kNotRegularFile.
Replaced replace(const fs::path& path, std::string_view content, bool sync = true) {
  int error = 0;
  const fs::path file = fileBehindLinks(path, error);
  if (file.empty()) return {error, false, {}};
  struct stat old {};
  const bool exists = ::stat(file.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return {errno, false, {}};
  // Only a file the user could write in place is replaced.
  if (exists && S_ISDIR(old.st_mode)) return {EISDIR, false, {}};
  if (exists && !S_ISREG(old.st_mode)) return {kNotRegularFile, false, {}};
  if (exists && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
    return {errno, false, {}};

  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // A new name that no one else can have picked: created exclusively, never through a link.
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / (file.filename().string() + ".kavri-" + randomSuffix());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                exists ? 0600 : 0666);
    // A folder that takes no new file: the file, which the user may write, is written in place.
    if (fd < 0 && exists && (errno == EACCES || errno == EPERM))
      return writeInPlace(file, content, sync);
    if (fd < 0 && errno != EEXIST) return {errno, false, {}};
  }
  if (fd < 0) return {EEXIST, false, {}};
  // A signal that ends the program before the rename removes the new copy.
  const PendingFile pending(temp);

  if (exists) {
    bool same = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (same && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
      same = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    if (!same) {
      // The replacement could not keep the file's owner or mode.
      ::close(fd);
      ::unlink(temp.c_str());
      return writeInPlace(file, content, sync);
    }
  }
  error = finish(fd, content, sync);
  // A built file (no sync) is unlinked before the new one takes its name: a rename onto an
  // existing file makes the file system start writing the new one out at once (ext4's
  // replace-by-rename guard), some 0.2 to 0.3 ms a file here, which a file built again at will
  // does not need. A reader then sees the old file, none or the new one, never half of one.
  if (error == 0 && !sync && exists) ::unlink(file.c_str());
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return {error, false, {}};
  }
  if (!sync) return {};
  // The rename reaches the disk with the directory.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return {errno, false, {}};
  if (::fsync(dirFd) != 0 && errno != EINVAL) error = errno;
  ::close(dirFd);
  return {error, false, {}};
}

// The answer of replaceFile and replaceBuiltFile.
Opened<void> replaced(const fs::path& path, const Replaced& r) {
  if (r.error == kNotRegularFile)
    return OpenFailure{"cannot write " + path.string() + ": not a regular file"};
  if (r.error == 0) return {};
  OpenFailure failure = fileFailure("write", path, r.error);
  if (r.notPutBack) {
    failure.reason += "; the file could not be put back as it was";
    if (!r.oldContentAt.empty())
      failure.reason += ", its old content is in " + r.oldContentAt.string();
  }
  return failure;
}

}  // namespace

Opened<void> replaceFile(const std::filesystem::path& path, std::string_view content) {
  return replaced(path, replace(path, content));
}

Opened<void> replaceBuiltFile(const std::filesystem::path& path, std::string_view content) {
  return replaced(path, replace(path, content, false));
}

bool writeFileReplacing(const std::filesystem::path& path, std::string_view content) {
  return replace(path, content).error == 0;
}

namespace {

// Parses one text line into slot; a line that did not keep all of its text is counted (and the
// first such slot kept). Text lost past the longest line the writer makes may be code, or the end
// of a message, so the line is then marked as cut.
void takeTextLine(LineTable& lines, int slot, std::string_view text, bool cut, TextCuts& cuts) {
  const bool kept = parseSourceLine(lines, slot, text);
  const SourceLine& line = lines.line(slot);
  if (cut && (!line.hasExtension() || line.instruction().find("DEFM") != std::string::npos))
    lines.line(slot).markInstructionCut();
  if ((!kept || cut) && cuts.lines++ == 0) cuts.first = slot;
}

}  // namespace

SourceLoad loadSourceFile(LineTable& lines, const std::filesystem::path& path,
                          const std::function<void(int line)>& onCut) {
  SourceLoad load;
  lines.clearSource();
  // A pipe or a device is refused before it is opened: reading it could wait forever.
  if (const Opened<void> r = readableFile(path); !r) {
    load.reason = r.reason();
    return load;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    load.reason = fileFailure("read", path, errno).reason;
    return load;
  }
  // Read whole, then split in memory into the lines readTextLines would give.
  std::string content;
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  readRest(in, content, sizeError ? 0 : static_cast<std::size_t>(size));
  std::size_t at = 0;
  int count = 0;
  while (at < content.size() && count < LineTable::kLineLimit) {
    std::size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::string_view text(content.data() + at, end - at);
    at = end + 1;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const bool cut = text.size() > kSourceLineMax;
    if (cut) text = text.substr(0, kSourceLineMax);
    const int slot = count + 1;
    if (slot > 1 && !lines.allocateLine(slot)) break;
    const int cutBefore = load.cuts.lines;
    takeTextLine(lines, slot, text, cut, load.cuts);
    if (onCut && load.cuts.lines != cutBefore) onCut(slot);
    count = slot;
  }
  lines.setLineCount(count);
  load.linesLeftOut = count == LineTable::kLineLimit && at < content.size();
  load.read = !in.bad();
  return load;
}

std::string cutReport(const TextCuts& cuts) {
  if (cuts.lines == 0) return {};
  if (cuts.lines == 1) return "Text cut in line " + std::to_string(cuts.first);
  return "Text cut in " + std::to_string(cuts.lines) + " lines, the first is line " +
         std::to_string(cuts.first);
}

std::string cutReport(const SourceLoad& load) {
  if (load.linesLeftOut)
    return "Only the first " + std::to_string(LineTable::kLineLimit) + " lines were loaded";
  return cutReport(load.cuts);
}

SourceInsert insertSourceFile(LineTable& lines, int at, const std::filesystem::path& path) {
  SourceInsert insert;
  lines.setNeedsCompile(true);
  if (const Opened<void> r = readableFile(path); !r) {
    insert.reason = r.reason();
    return insert;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    insert.reason = fileFailure("read", path, errno).reason;
    return insert;
  }
  int p = at;
  auto insertLine = [&](std::string_view text, bool cut) {
    if (lines.lineCount() >= LineTable::kLineLimit) {
      insert.stopped = true;
      return false;
    }
    lines.openGap(p, 1);
    if (!lines.allocateLine(p)) {  // the line table has said " Out of Memory "
      lines.closeGap(p);
      insert.stopped = true;
      return false;
    }
    takeTextLine(lines, p, text, cut, insert.cuts);
    ++p;
    ++insert.inserted;
    return true;
  };
  if (readTextLines(in, kSourceLineMax, insertLine) == 0 && !in.bad()) insertLine("", false);
  insert.read = !in.bad();
  return insert;
}

std::string insertReport(const SourceInsert& insert) {
  if (insert.stopped) return std::to_string(insert.inserted) + " lines inserted, the rest left out";
  return cutReport(insert.cuts);
}

std::string sourceFileText(const LineTable& lines, int first, int last) {
  std::string out;
  // Most lines are short: one reservation covers them.
  if (last >= first) out.reserve(static_cast<std::size_t>(last - first + 1) * 48);
  for (int i = first; i <= last; ++i) {
    appendSourceTextLine(out, lines.line(i));
    out += "\r\n";
  }
  return out;
}

std::string listingFileText(const LineTable& lines) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lines.lineCount()) * 64);
  for (int i = 1; i <= lines.lineCount(); ++i) {
    appendListingLine(out, i, lines.line(i));
    out += "\r\n";
  }
  return out;
}

}  // namespace kavri
