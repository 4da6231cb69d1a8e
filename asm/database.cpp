#include "asm/database.h"

#include <array>
#include <charconv>
#include <fstream>

#include "base/text_file.h"

namespace kavri {

namespace {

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
  mnemonics_.fill({});
  templates_.fill({});
  entries_.fill(Entry{});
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
  return load(in);
}

InstructionDatabase::LoadResult InstructionDatabase::load(std::istream& in) {
  // Read whole and split in memory: no stream call and no string per line.
  clear();
  // The text is kept: the tables are views of it.
  auto content = std::make_unique<std::string>();
  readRest(in, *content);
  text_ = std::move(content);
  return loadText(*text_);
}

// `text` is followed by a NUL (a std::string's own).
InstructionDatabase::LoadResult InstructionDatabase::loadText(std::string_view text) {
  // The lines readLine gives: split at LF, one CR before it dropped, none after a last LF.
  std::size_t at = 0;
  std::string_view line;
  auto nextLine = [&] {
    if (at >= text.size()) return false;
    // The lines are a few characters long: a plain scan, no library call per line.
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n') ++end;
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return true;
  };
  // The next line as a number, read in one scan with the search for the line's end: a decimal
  // integer after optional blanks, with an optional sign; whatever follows it is a remark when
  // it starts with a sign that cannot continue a number (a blank, ";", ","...). A letter, digit,
  // ".", "+" or "-" right after the digits ("0x1F", "12AB", "1.5") is not a remark but a
  // malformed number: reading it as its first digits would give a wrong table.
  enum class Number { ok, end, bad };
  auto nextNumber = [&](long& value) {
    if (at >= text.size()) return Number::end;
    const char* p = text.data() + at;
    const char* const end = text.data() + text.size();
    // Most lines are digits and the line end alone. The text is followed by a NUL, which is
    // neither a digit nor a line end, so the look past the digits stays inside.
    {
      const char* q = p;
      long v = 0;
      while (q - p < 6 && static_cast<unsigned char>(*q - '0') < 10) v = v * 10 + (*q++ - '0');
      if (q != p && (*q == '\n' || (*q == '\r' && q[1] == '\n'))) {
        at = static_cast<std::size_t>(q - text.data()) + (*q == '\r' ? 2 : 1);
        value = v;
        return Number::ok;
      }
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const digits = p;
    long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      if (v < 1000000) v = v * 10 + (*p - '0');
      ++p;
    }
    bool good = p != digits;
    if (good && p < end) {
      const char c = *p;
      good = !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '.' || c == '+' || c == '-');
    }
    while (p < end && *p != '\n') ++p;
    at = static_cast<std::size_t>(p - text.data()) + 1;
    if (!good) return Number::bad;
    value = negative ? -v : v;
    return Number::ok;
  };
  long n = 0;
  auto refuse = [this] {
    clear();
    text_.reset();
    return LoadResult::malformed;
  };
  auto finish = [this](LoadResult r) {
    index();
    return r;
  };

  // A count: false at the end of the file; a count above the capacity refuses the file.
  enum class Count { ok, end, bad };
  auto readCount = [&](int capacity, long& count) {
    const Number r = nextNumber(count);
    if (r == Number::end) return Count::end;
    if (r == Number::bad || count > capacity) return Count::bad;
    return Count::ok;
  };

  // A table of texts: its count, then one text per line, each cut to `width`.
  auto readTexts = [&](int capacity, std::size_t width, auto& table, int& counted) {
    long count = 0;
    const Count c = readCount(capacity, count);
    if (c != Count::ok) return c;
    for (long i = 0; i < count; ++i) {
      if (!nextLine()) return Count::end;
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
      if (field == 3) {
        if (!nextLine()) {
          result = LoadResult::truncated;
          break;
        }
        entry.opcode = line.substr(0, kTemplateWidth);
        continue;
      }
      const Number r = nextNumber(n);
      if (r == Number::end) {
        result = LoadResult::truncated;
        break;
      }
      if (r == Number::bad) return refuse();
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
    entries_[static_cast<std::size_t>(k)] = entry;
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
  // The first runs' (mnemonic, operands) triples are kept in a small open hash as they are met;
  // an entry inside its first run is looked up and added, one after it only looked up.
  constexpr std::size_t kTripleSlots = 2048;          // above three times the entry capacity
  std::array<std::uint32_t, kTripleSlots> triples{};  // the triple + 1; 0 for an empty slot
  for (int n = 1; n <= entryCount_; ++n) {
    const Entry& e = entry(n);
    const int m = e.mnemonic;
    const std::uint32_t key =
        ((static_cast<std::uint32_t>(m) << 16) | (e.first * 256u + e.second)) + 1;
    std::size_t slot = (key * 2654435761u) >> 21;  // 11 bits: 0..2047
    while (triples[slot] != 0 && triples[slot] != key) slot = (slot + 1) % kTripleSlots;
    const bool same = triples[slot] == key;
    if (!same && n >= runStart(m) && n < runEnd(m)) triples[slot] = key;
    shadowed_[n - 1u] = same;
  }
  // The first sorted position whose opcode starts with the byte's two (upper-case) digits or with
  // a placeholder, which stands for any byte.
  firstSorted_.fill(0);
  for (int j = entryCount_; j >= 1; --j) {
    const std::string_view op = entry(sortedEntry(j)).opcode;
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
