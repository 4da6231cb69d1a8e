#include "asm/database.h"

#include <array>
#include <charconv>
#include <fstream>
#include <vector>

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

// A name of up to kMnemonicWidth characters packed with its length: equal keys, equal names.
std::uint64_t nameKey(std::string_view name) {
  std::uint64_t key = name.size();
  for (char c : name) key = (key << 8) | static_cast<unsigned char>(c);
  return key;
}

std::size_t nameSlot(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56);
}

int hexPairValue(char high, char low) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  const int h = digit(high);
  const int l = digit(low);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

}  // namespace

void InstructionDatabase::clear() {
  mnemonicCount_ = templateCount_ = entryCount_ = 0;
  for (auto& m : mnemonics_) m.clear();
  for (auto& t : templates_) t.clear();
  for (auto& e : entries_) e = Entry{};
  sorted_.fill(0);
  runStart_.fill(0);
  runEnd_.fill(0);
  groupEnd_.fill(0);
  nameSlots_.fill(0);
  nameKeys_.fill(0);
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
  // Read whole and split in memory: the lines readLine would give, without a stream call each.
  std::string content;
  std::array<char, 16384> chunk{};
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
    content.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  std::size_t at = 0;
  return loadLines([&](std::string& line) {
    if (at >= content.size()) return false;
    std::size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::string_view text(content.data() + at, end - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line.assign(text);
    at = end + 1;
    return true;
  });
}

InstructionDatabase::LoadResult InstructionDatabase::load(std::istream& in) {
  return loadLines([&](std::string& line) { return readLine(in, line); });
}

template <typename NextLine>
InstructionDatabase::LoadResult InstructionDatabase::loadLines(NextLine nextLine) {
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
    if (!nextLine(line)) return Count::end;
    if (!parseNumber(line, count) || count > capacity) return Count::bad;
    return Count::ok;
  };

  // A table of texts: its count, then one text per line, each cut to `width`.
  auto readTexts = [&](int capacity, std::size_t width, auto& table, int& counted) {
    long count = 0;
    const Count c = readCount(capacity, count);
    if (c != Count::ok) return c;
    for (long i = 0; i < count; ++i) {
      if (!nextLine(line)) return Count::end;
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
      if (!nextLine(line)) {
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
  for (int m = 1; m <= mnemonicCount_; ++m) {
    int end = runStart(m);
    while (end > 0 && end <= entryCount_ && entry(end).mnemonic == m) ++end;
    runEnd_[m - 1u] = end;
  }
  for (int n = entryCount_; n >= 1; --n) {
    const bool joins = n < entryCount_ && entry(n + 1).first == entry(n).first;
    groupEnd_[n - 1u] = joins ? groupEnd(n + 1) : n + 1;
  }
  nameSlots_.fill(0);
  for (int m = 1; m <= mnemonicCount_; ++m) {
    const std::uint64_t key = nameKey(mnemonic(m));
    std::size_t slot = nameSlot(key);
    while (nameSlots_[slot] != 0 && nameKeys_[slot] != key) slot = (slot + 1) % kNameSlots;
    if (nameSlots_[slot] != 0) continue;  // an equal name before it answers for it
    nameSlots_[slot] = static_cast<std::uint8_t>(m);
    nameKeys_[slot] = key;
  }
  // An entry is shadowed by an earlier one with the same operands in its mnemonic's first run.
  // Inside that run the operand pairs seen so far are marked with the mnemonic's number; an
  // entry after the run compares with the run's entries one by one.
  std::vector<std::uint8_t> seen(65536, 0);
  for (int n = 1; n <= entryCount_; ++n) {
    const Entry& e = entry(n);
    const int m = e.mnemonic;
    bool same = false;
    if (n >= runStart(m) && n < runEnd(m)) {
      std::uint8_t& mark = seen[e.first * 256u + e.second];
      same = mark == m;
      mark = static_cast<std::uint8_t>(m);
    } else {
      for (int k = runStart(m); !same && k > 0 && k < n; ++k) {
        const Entry& other = entry(k);
        if (other.mnemonic != e.mnemonic) break;
        same = other.first == e.first && other.second == e.second;
      }
    }
    shadowed_[n - 1u] = same;
  }
  // The first sorted position whose opcode starts with the byte's two (upper-case) digits or with
  // a placeholder, which stands for any byte.
  firstSorted_.fill(0);
  for (int j = entryCount_; j >= 1; --j) {
    const std::string& op = entry(sortedEntry(j)).opcode;
    if (op.size() < 2) continue;
    const std::string_view pair(op.data(), 2);
    if (pair == "NN" || pair == "dd" || pair == "dj") {
      firstSorted_.fill(j);
    } else if (const int b = hexPairValue(op[0], op[1]); b >= 0) {
      firstSorted_[static_cast<std::size_t>(b)] = j;
    }
  }
}

int InstructionDatabase::findMnemonic(std::string_view name) const {
  // Names are kept to kMnemonicWidth characters: a longer one is none of them.
  if (name.size() > kMnemonicWidth) return 0;
  const std::uint64_t key = nameKey(name);
  for (std::size_t slot = nameSlot(key); nameSlots_[slot] != 0; slot = (slot + 1) % kNameSlots) {
    if (nameKeys_[slot] == key) return nameSlots_[slot];
  }
  return 0;
}

std::size_t findPair(std::string_view code, std::string_view placeholder) {
  const std::size_t n = placeholder.size();
  for (std::size_t i = 0; i + n <= code.size(); i += 2) {
    std::size_t k = 0;
    while (k < n && code[i + k] == placeholder[k]) ++k;
    if (k == n) return i;
  }
  return std::string_view::npos;
}

}  // namespace kavri
