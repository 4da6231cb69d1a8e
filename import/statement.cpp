/*
 * Cuts assembler source lines into label, operation, operands and comment. splitStatement() takes
 * the comment off first, then reads up to two words and decides from the colon, the column,
 * isOperation and namesSymbol() whether the first word is a label. splitOperands() divides operand
 * text at its outer commas. Both scan quotes with isAfQuote(), so they agree on what opens a
 * string.
 */
#include "import/statement.h"

#include <cctype>

#include "import/expression.h"

namespace kavri::importer {

namespace {

bool blankChar(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && blankChar(s.back())) s.remove_suffix(1);
  return s;
}

// True when the quote at `i` closes the register name AF' (EX AF,AF').
bool isAfQuote(std::string_view s, std::size_t i) {
  if (i < 2) return false;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i - 2])));
  const char f = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i - 1])));
  // The character before AF must not continue a name: the quote in XAF' opens a string.
  return a == 'A' && f == 'F' && (i < 3 || !isNameChar(s[i - 3]));
}

// The position of the comment's ";" outside quotes, npos when there is none.
std::size_t commentStart(std::string_view s) {
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      // A backslash escapes only within double quotes; '\' in single quotes is a complete string.
      if (c == '\\' && quote == '"' && i + 1 < s.size()) {
        ++i;
      } else if (c == quote) {
        // A doubled quote closes here and opens again at once, so a ";" after it stays hidden.
        quote = 0;
      }
      continue;
    }
    if (c == ';') return i;
    if (c == '"' || (c == '\'' && !isAfQuote(s, i))) quote = c;
  }
  return std::string_view::npos;
}

// A word at `i`: name characters, with a leading "#" or ".".
std::size_t wordEnd(std::string_view s, std::size_t i) {
  std::size_t end = i;
  if (end < s.size() && s[end] == '#') ++end;
  while (end < s.size() && isNameChar(s[end])) ++end;
  return end;
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && blankChar(s[i])) ++i;
  return i;
}

}  // namespace

std::string expandTabs(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      // Writes at least one blank, so a tab at column 8 moves on to 16; "AB" and a tab give six
      // blanks.
      do out += ' ';
      while (out.size() % 8 != 0);
    } else if (c != '\r') {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool namesSymbol(std::string_view op) {
  return op == "EQU" || op == ".EQU" || op == "=" || op == "DEFL" || op == "MACRO" ||
         op == ".MACRO";
}

Statement splitStatement(std::string_view line, const IsOperation& isOperation) {
  Statement st;
  std::string_view code = line;
  if (const std::size_t semi = commentStart(line); semi != std::string_view::npos) {
    st.hasComment = true;
    // Tab stops count from the character after ";", not from the start of the line.
    st.comment = expandTabs(line.substr(semi + 1));
    code = line.substr(0, semi);
  }
  // Taken before the blanks are skipped: an indented unknown word is an operation unless a colon
  // or the second word makes it a label.
  const bool atColumnOne = !code.empty() && !blankChar(code[0]);
  std::size_t i = skipBlanks(code, 0);
  if (i >= code.size()) return st;

  std::size_t end = wordEnd(code, i);
  std::string first(code.substr(i, end - i));
  std::size_t after = end;
  bool colon = false;
  if (!first.empty() && after < code.size() && code[after] == ':') {
    colon = true;
    ++after;
    if (after < code.size() && code[after] == ':') ++after;  // NAME:: (a global label)
  }
  auto rest = [&](std::size_t from) { return std::string(trim(code.substr(from))); };

  if (first.empty()) {
    // "=" or another sign where a word was expected: the whole is the operation's text.
    st.operation = code.substr(i, 1);
    st.operands = rest(i + 1);
    return st;
  }
  // The word after the first one (for NAME EQU 5 and NAME = 5 written without a colon).
  const std::size_t secondAt = skipBlanks(code, after);
  std::size_t secondEnd = wordEnd(code, secondAt);
  std::string second(code.substr(secondAt, secondEnd - secondAt));
  if (second.empty() && secondAt < code.size() && code[secondAt] == '=' &&
      (secondAt + 1 >= code.size() || code[secondAt + 1] != '=')) {
    second = "=";
    secondEnd = secondAt + 1;
  }
  // A colon always makes a label. Without one, an unknown word in column one is a label, and so is
  // a word before EQU and its like, even indented or named like a mnemonic: LD EQU 5 defines LD. A
  // word starting with "#" needs the colon.
  const bool isLabel = colon || (atColumnOne && first[0] != '#' && !isOperation(upper(first))) ||
                       (!second.empty() && namesSymbol(upper(second)) && first[0] != '#');
  if (!isLabel) {
    st.operation = first;
    st.operands = rest(end);
    return st;
  }
  st.label = first;
  // Either nothing follows the label, or a sign does: "NAME: (5)" gives operation "(" and operands
  // "5)".
  if (second.empty()) {
    st.operands = rest(secondAt);
    if (!st.operands.empty()) {
      // Something that is no word follows the label: keep it as the operation's text.
      st.operation = st.operands.substr(0, 1);
      st.operands = std::string(trim(std::string_view(st.operands).substr(1)));
    }
    return st;
  }
  st.operation = second;
  st.operands = rest(secondEnd);
  return st;
}

std::vector<std::string> splitOperands(std::string_view text) {
  std::vector<std::string> out;
  // Blank text has no operands, but "A," has two, the second empty, because the tail is added
  // after the loop.
  if (trim(text).empty()) return out;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\' && quote == '"' && i + 1 < text.size()) {
        ++i;
      } else if (c == quote) {
        if (i + 1 < text.size() && text[i + 1] == quote) {
          ++i;
        } else {
          quote = 0;
        }
      }
      continue;
    }
    if (c == '"' || (c == '\'' && !isAfQuote(text, i))) {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      // A stray ")" takes the depth below zero, and commas still split there. In "(1,2),3" only
      // the second comma is at depth 0.
      --depth;
    } else if (c == ',' && depth <= 0) {
      out.emplace_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  out.emplace_back(trim(text.substr(start)));
  return out;
}

}  // namespace kavri::importer
