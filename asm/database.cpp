#include "asm/database.h"

#include <charconv>
#include <fstream>

#include "base/text_file.h"

namespace kavri {

namespace {

// A decimal integer after optional blanks, with an optional sign; whatever follows it is a
// remark when it starts with a sign that cannot continue a number (a blank, ";", ","...). A
// letter, digit, ".", "+" or "-" right after the digits ("0x1F", "12AB", "1.5") is not a remark
// but a malformed number: reading it as its first digits would give a wrong table.
bool parseNumber(std::string_view s, long& value) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t digits = i;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < 1000000) v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (i == digits) return false;
  if (i < s.size()) {
    const char c = s[i];
    const bool continues = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '.' || c == '+' || c == '-';
    if (continues) return false;
  }
  value = negative ? -v : v;
  return true;
}

bool pairMatches(std::string_view op, std::size_t pair, std::string_view digits) {
  if (op.size() < 2 * pair + 2) return false;
  std::string_view p = op.substr(2 * pair, 2);
  return p == digits || p == "NN" || p == "dd" || p == "dj";
}

}  // namespace

void InstructionDatabase::clear() {
  mnemonicCount_ = templateCount_ = entryCount_ = 0;
  for (auto& m : mnemonics_) m.clear();
  for (auto& t : templates_) t.clear();
  for (auto& e : entries_) e = Entry{};
  sorted_.fill(0);
  runStart_.fill(0);
  shadowed_.fill(false);
  firstSorted_.fill(0);
  blanks_.fill(std::string::npos);
}

InstructionDatabase::LoadResult InstructionDatabase::loadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    clear();
    return LoadResult::missing;
  }
  return load(in);
}

InstructionDatabase::LoadResult InstructionDatabase::load(std::istream& in) {
  clear();
  std::string line;
  long n = 0;
  auto refuse = [this] {
    clear();
    return LoadResult::malformed;
  };
  auto finish = [this](LoadResult r) {
    index();
    return r;
  };

  // A count: false at the end of the file; a count above the capacity refuses the file.
  enum class Count { ok, end, bad };
  auto readCount = [&](int capacity, long& count) {
    if (!readLine(in, line)) return Count::end;
    if (!parseNumber(line, count) || count > capacity) return Count::bad;
    return Count::ok;
  };

  // A table of texts: its count, then one text per line, each cut to `width`.
  auto readTexts = [&](int capacity, std::size_t width, auto& table, int& counted) {
    long count = 0;
    const Count c = readCount(capacity, count);
    if (c != Count::ok) return c;
    for (long i = 0; i < count; ++i) {
      if (!readLine(in, line)) return Count::end;
      table[static_cast<std::size_t>(i)] = line.substr(0, width);
      counted = static_cast<int>(i + 1);
    }
    return Count::ok;
  };
  for (int section = 0; section < 2; ++section) {
    const Count c = section == 0
                        ? readTexts(kMnemonicCapacity, kMnemonicWidth, mnemonics_, mnemonicCount_)
                        : readTexts(kTemplateCapacity, kTemplateWidth, templates_, templateCount_);
    if (c == Count::end) return finish(LoadResult::truncated);
    if (c == Count::bad) return refuse();
  }

  long e = 0;
  switch (readCount(kEntryCapacity, e)) {
    case Count::end:
      return finish(LoadResult::truncated);
    case Count::bad:
      return refuse();
    case Count::ok:
      break;
  }
  const long templateLimit = templateCount_ < 255 ? templateCount_ : 255;
  LoadResult result = LoadResult::ok;
  for (long k = 0; k < e && result == LoadResult::ok; ++k) {
    Entry entry;
    long sortedElement = 0;
    for (int field = 0; field < 5; ++field) {
      if (!readLine(in, line)) {
        result = LoadResult::truncated;
        break;
      }
      if (field == 3) {
        entry.opcode = line.substr(0, kTemplateWidth);
        continue;
      }
      if (!parseNumber(line, n)) return refuse();
      switch (field) {
        case 0:
          if (n < 1 || n > mnemonicCount_) return refuse();
          entry.mnemonic = static_cast<std::uint8_t>(n);
          break;
        case 1:
        case 2:
          if (n < 0 || n > templateLimit) return refuse();
          (field == 1 ? entry.first : entry.second) = static_cast<std::uint8_t>(n);
          break;
        default:
          if (n < 1 || n > e) return refuse();
          sortedElement = n;
          break;
      }
    }
    if (result != LoadResult::ok) break;
    entries_[static_cast<std::size_t>(k)] = std::move(entry);
    sorted_[static_cast<std::size_t>(k)] = static_cast<int>(sortedElement);
    entryCount_ = static_cast<int>(k + 1);
  }
  // A file that ended early may name entries that were never read.
  for (int k = 0; k < entryCount_; ++k) {
    if (sorted_[static_cast<std::size_t>(k)] > entryCount_) return refuse();
  }
  return finish(result);
}

void InstructionDatabase::index() {
  blanks_.fill(std::string::npos);
  for (int t = 1; t <= templateCount_; ++t)
    blanks_[static_cast<std::size_t>(t)] = templates_[t - 1u].find(' ');
  for (int k = entryCount_; k >= 1; --k) runStart_[entry(k).mnemonic - 1u] = k;
  for (int n = 1; n <= entryCount_; ++n) {
    const Entry& e = entry(n);
    bool same = false;
    for (int k = runStart(e.mnemonic); !same && k > 0 && k < n; ++k) {
      const Entry& other = entry(k);
      if (other.mnemonic != e.mnemonic) break;
      same = other.first == e.first && other.second == e.second;
    }
    shadowed_[n - 1u] = same;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const char digits[2] = {kDigits[b >> 4], kDigits[b & 15]};
    for (int j = 1; j <= entryCount_; ++j) {
      if (pairMatches(entry(sortedEntry(j)).opcode, 0, std::string_view(digits, 2))) {
        firstSorted_[static_cast<std::size_t>(b)] = j;
        break;
      }
    }
  }
}

int InstructionDatabase::findMnemonic(std::string_view name) const {
  for (int i = 1; i <= mnemonicCount_; ++i) {
    if (mnemonic(i) == name) return i;
  }
  return 0;
}

std::size_t findPair(std::string_view code, std::string_view placeholder) {
  for (std::size_t i = 0; i + placeholder.size() <= code.size(); i += 2) {
    if (code.substr(i, placeholder.size()) == placeholder) return i;
  }
  return std::string_view::npos;
}

}  // namespace kavri
