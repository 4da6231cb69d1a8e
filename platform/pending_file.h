#pragma once
#include <filesystem>

namespace kavri {

// A file that lives only while it is written: the new copy beside a file it is to replace. A
// signal that ends the program before the copy is renamed into place (or removed) removes it,
// so no half-written copy is left in the user's folder. One file at a time; while one is
// pending a second guard does nothing.
//
// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are caught while the guard
// lives wherever nobody else catches them; where the terminal's handlers catch them, they call
// removePendingFile() before the program ends at once.
class PendingFile {
 public:
  explicit PendingFile(const std::filesystem::path& path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

 private:
  bool held_ = false;
};

// Removes the pending file, if any. Async-signal-safe (unlink only).
void removePendingFile() noexcept;

}  // namespace kavri
