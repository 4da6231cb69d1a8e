/*
 * Checks the text forms of a program: the fixed-column source and listing lines, the source file
 * read and written back, and the object file of Intel HEX records in both directions. A test fills
 * the fixture's line table by hand, through program() or through a loader, then compares exact
 * text or the fields of single lines, which are numbered from 1. Object text needs a compile
 * first, because the records are built from the codes that the lines hold after it.
 */
#include <sstream>

#include "asm/object_file.h"
#include "asm_fixture.h"
#include "source/source_file.h"

namespace kavri::test {
namespace {

class FormatsTest : public AsmFixture {
 protected:
  // Compiles the program and returns its object file.
  std::string object(const std::vector<std::string>& text) {
    program(text);
    // EXPECT rather than ASSERT, because the ASSERT macros can only be used in a function that
    // returns void.
    EXPECT_EQ(compile().outcome, CompileResult::Outcome::ok);
    return objectFileText(lines);
  }
};

// The label fills columns 0 to 7, the instruction starts at column 9 and the extension at column
// 22, so an empty line is 22 blanks. An instruction of the full 15 characters ends at column 24,
// past the usual extension column, and is not padded when nothing follows it.
TEST_F(FormatsTest, SourceTextLine) {
  program({"START LD A,5", " DEFM", "", "LONGNAME LD (IX+05H),10H"});
  lines.setExtension(1, "loop");
  lines.setExtension(2, "Hello");
  EXPECT_EQ(sourceTextLine(line(1)), "START    LD A,5       ;loop");
  EXPECT_EQ(sourceTextLine(line(2)), "         DEFM         'Hello'");
  EXPECT_EQ(sourceTextLine(line(3)), std::string(22, ' '));
  EXPECT_EQ(sourceTextLine(line(4)), "LONGNAME LD (IX+05H),10H");
  lines.line(1).setAddress("0100");
  lines.line(1).setCode("3E05");
  // The listed number is the argument 12, not the table index 1. The code is padded to eight
  // digits, the room for four bytes, so the source text starts at the same column for shorter
  // codes.
  EXPECT_EQ(listingLine(12, line(1)), "  12 0100:3E05     START    LD A,5       ;loop");
}

TEST_F(FormatsTest, ParseSourceLine) {
  struct Case {
    const char* text;
    const char* label;
    const char* instruction;
    bool hasExtension;
    const char* extension;
    // A label past its 8 characters sets this too, as TOOLONGLABEL shows. A comment lost beside a
    // DEFM message only clears `kept`.
    bool cut = false;  // text past the 15-character instruction field: the line must not assemble
    bool kept = true;  // false: the reader says that text was not kept
  };
  // The instruction LD HL,TABLE+100H has 16 characters; without its last one it would still read
  // as a valid line, but with decimal 100 in place of 100H, which is why a cut line has to be
  // marked. Trailing blanks past the field are no loss. A message whose line ends in an apostrophe
  // keeps the ones inside it, as in 'It's'.
  const Case cases[] = {
      {"NOP", "", "NOP", false, ""},
      {"LABEL     ", "LABEL", "", false, ""},
      {"L X", "L", "X", false, ""},
      {"START    LD A,5       ;loop", "START", "LD A,5", true, "loop"},
      {"         DEFM         'Hello'", "", "DEFM", true, "Hello"},
      {"         DEFM         ''", "", "DEFM", true, ""},
      {"MSG      DEFM         ;note", "MSG", "DEFM", true, "", false, false},
      {"MSG      DEFM         'a;b'", "MSG", "DEFM", true, "a;b"},
      {"MSG      DEFM         'It's'", "MSG", "DEFM", true, "It's"},
      {"         EX AF,AF'    ;swap", "", "EX AF,AF'", true, "swap"},
      {"         EX AF,AF'", "", "EX AF,AF'", false, ""},
      // "DEFM" counts only in the instruction, before any ";".
      {"         NOP          ;see DEFM", "", "NOP", true, "see DEFM"},
      {"         EX AF,AF'    ;it's DEFM", "", "EX AF,AF'", true, "it's DEFM"},
      {"DEFMSG   NOP          ;c", "DEFMSG", "NOP", true, "c"},
      {" LD A,B ;'DEFM'", "", "LD A,B", true, "'DEFM'"},
      // The message ends at its closing apostrophe; a comment beside it is not kept.
      {" DEFM 'x' ;c", "", "DEFM", true, "x", false, false},
      {" DEFM 'x'   ", "", "DEFM", true, "x"},
      {" DEFM 'a;b' ;it's", "", "DEFM", true, "a;b", false, false},
      {" DEFM 'a';b'", "", "DEFM", true, "a';b"},
      {" DEFM 'open", "", "DEFM", true, "open"},
      {"TOOLONGLABEL NOP", "TOOLONGL", "NOP", false, "", true, false},
      {"  ld (ix+05h),10h trailing   ", "", "ld (ix+05h),10h", false, "", true, false},
      {"A  LD A,B          XXXX", "A", "LD A,B", false, "", true, false},
      {"   LD HL,TABLE+100H", "", "LD HL,TABLE+100", false, "", true, false},
      {"   LD HL,TABLE+10H    ", "", "LD HL,TABLE+10H", false, ""},
      {"", "", "", false, ""},
      {";only", "", "", true, "only"},
  };
  for (const auto& c : cases) {
    // Each case starts from one empty line, so a field left by the case before cannot pass for a
    // parsed one.
    program({""});
    EXPECT_EQ(parseSourceLine(lines, 1, c.text), c.kept) << c.text;
    EXPECT_EQ(line(1).label(), c.label) << c.text;
    EXPECT_EQ(line(1).instruction(), c.instruction) << c.text;
    EXPECT_EQ(line(1).hasExtension(), c.hasExtension) << c.text;
    EXPECT_EQ(line(1).extension(), c.extension) << c.text;
    EXPECT_EQ(line(1).cut(), c.cut) << c.text;
    EXPECT_EQ(line(1).address() + line(1).code(), "") << c.text;
  }
}

TEST_F(FormatsTest, SourceFileRoundTripKeepsEveryField) {
  TempDir dir;
  // This is already in the writer's own form, with CRLF ends and padded columns, so the text
  // written must match it byte for byte. Bytes above 7Fh pass unchanged, and behind a 15-character
  // instruction the comment follows without a blank.
  const std::string original =
      "START    LD A,5       ;loop\r\n"
      "         DEFM         'Hi; there'\r\n"
      "\xB0\xB1       NOP          ;\xC9\r\n"
      "                      \r\n"
      "X        LD (IX+05H),10H;c\r\n";
  dir.write("P.MSA", original);
  ASSERT_TRUE(loadSourceFile(lines, dir.path() / "P.MSA"));
  ASSERT_EQ(lines.lineCount(), 5);
  EXPECT_EQ(line(3).label(), "\xB0\xB1");
  EXPECT_EQ(line(3).extension(), "\xC9");
  EXPECT_EQ(sourceFileText(lines, 1, lines.lineCount()), original);
  // LF endings; a comment longer than its field is cut, and the load says so.
  dir.write("Q.MSA", "A NOP\n;" + std::string(300, 'c') + "\n");
  // Cut text does not make the load fail: the result still tests true, and only the report names
  // the line.
  SourceLoad load = loadSourceFile(lines, dir.path() / "Q.MSA");
  ASSERT_TRUE(load);
  EXPECT_EQ(lines.lineCount(), 2);
  EXPECT_EQ(line(2).extension().size(), SourceLine::kExtensionMax);
  EXPECT_EQ(cutReport(load), "Text cut in line 2");
  // An empty file is one empty line; more than 3000 lines stop at 3000.
  dir.write("E.MSA", "");
  ASSERT_TRUE(loadSourceFile(lines, dir.path() / "E.MSA"));
  EXPECT_EQ(lines.lineCount(), 1);
  std::string many;
  for (int i = 0; i < 3005; ++i) many += " NOP\r\n";
  dir.write("M.MSA", many);
  ASSERT_TRUE(loadSourceFile(lines, dir.path() / "M.MSA"));
  EXPECT_EQ(lines.lineCount(), LineTable::kLineLimit);
  // A failed load does not keep the old program: the 3000 lines of the load before are replaced by
  // a single one.
  EXPECT_FALSE(loadSourceFile(lines, dir.path() / "none.MSA"));
  EXPECT_EQ(lines.lineCount(), 1);
}

TEST_F(FormatsTest, ObjectFileRecords) {
  // The checksum brings the sum of all bytes to zero modulo 256: 04+01+00+00+3E+05+06+06 is 54h,
  // and 100h-54h is ACh.
  EXPECT_EQ(object({" ORG 100H", " LD A,5", " LD B,6", " END"}),
            ":040100003E050606AC\r\n:00000001FF\r\n");
  std::vector<std::string> twenty = {" ORG 100H"};
  for (int i = 0; i < 20; ++i) twenty.push_back(" NOP");
  // A record holds at most 16 bytes, so 20 NOPs give one of 10h bytes at 0100h and one of 4 at
  // 0110h. The end record comes even without an END line.
  EXPECT_EQ(object(twenty),
            ":1001000000000000000000000000000000000000EF\r\n:0401100000000000EB\r\n"
            ":00000001FF\r\n");
  // An ORG line directly followed by another still leaves a record of length 0 at its address.
  EXPECT_EQ(object({" ORG 100H", " LD HL,1234H", " ORG 200H", " ORG 300H", " NOP"}),
            ":0301000021341295\r\n:00020000FE\r\n:0103000000FC\r\n:00000001FF\r\n");
  program({" ORG 8000H", " DEFM", " END", " NOP"});
  lines.setExtension(2, "AB");
  ASSERT_EQ(compile().outcome, CompileResult::Outcome::ok);
  // Lines after END are output with what they hold (nothing, never assembled).
  EXPECT_EQ(objectFileText(lines), ":028000004142FB\r\n:00000001FF\r\n");
}

TEST_F(FormatsTest, ObjectFileWindowAndReplacement) {
  object({" ORG 100H", " NOP"});
  TempDir dir;
  // Drops the calls recorded so far, so that front() is the first call made by the save.
  ui = RecordingUi();
  dir.write("P.A01", "old");
  ASSERT_TRUE(saveObjectFile(lines, dir.path() / "P.A01", &ui));
  EXPECT_EQ(dir.read("P.A01"), ":0101000000FE\r\n:00000001FF\r\n");
  EXPECT_EQ(ui.calls.front(), "open 28,10,58,12  Writing A01 File ");
  EXPECT_EQ(ui.calls.back(), "close");
  // A file that cannot be written leaves the old one and no stray file.
  std::filesystem::create_directory(dir.path() / "D.A01");
  EXPECT_FALSE(saveObjectFile(lines, dir.path() / "D.A01"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "D.A01"));
  EXPECT_FALSE(saveObjectFile(lines, dir.path() / "nodir" / "P.A01"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);  // P.A01 and D.A01
}

TEST_F(FormatsTest, ObjectReaderTakesDataRecordsOnly) {
  struct Record {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Record&) const = default;
  };
  std::vector<Record> got;
  // Copies the bytes, because a span does not own what it points to.
  auto sink = [&](std::uint16_t a, std::span<const std::uint8_t> b) {
    got.push_back({a, {b.begin(), b.end()}});
  };
  std::istringstream in(
      "junk\r\n"
      ":0002000000FE\r\n"
      ":028000004142FB\r\n"
      ":04900000AABB\n"        // promises 4 bytes, holds 2 and no checksum
      ":0A1000000102030\r\n"   // half a byte at the end
      ":03A00001C0FFEEAF\r\n"  // a record of type 01: not data
      ":03A00000C0FFEE00\r\n"  // a wrong checksum
      ":05B000\r\n"            // no type field: nothing to take
      ":02c00000abcdc6\r\n"    // lower-case digits from another tool
      ":00000001FF\r\n");
  ObjectReadReport report;
  // The result is the address of the first record that carries bytes: not 0200h, whose record is
  // empty, and not 1000h, which is lower but comes later.
  EXPECT_EQ(readObjectRecords(in, sink, &report), "8000");
  std::vector<Record> expected = {{0x8000, {0x41, 0x42}},
                                  {0x9000, {0xAA, 0xBB}},
                                  {0x1000, {0x01, 0x02, 0x03}},
                                  {0xC000, {0xAB, 0xCD}}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(report.bad, (std::vector<int>{6, 7}));
  EXPECT_EQ(report.cut, (std::vector<int>{4, 5}));
  got.clear();
  std::istringstream lower(":02c00000abcdc6\r\n");
  EXPECT_EQ(readObjectRecords(lower, sink), "C000");

  got.clear();
  std::istringstream none(":00000001FF\r\n");
  EXPECT_EQ(readObjectRecords(none, sink), "0000");
  std::istringstream longLine(":FF000000" + std::string(600, '1') + "\r\n");
  readObjectRecords(longLine, sink);
  ASSERT_EQ(got.size(), 1u);
  // Only 255 characters of a line are used. Nine of them are the colon, length, address and type,
  // which leaves 246 digits or 123 bytes, and the rest of the line must not turn up as a second
  // record.
  EXPECT_EQ(got[0].bytes.size(), (255u - 9u) / 2u);
  EXPECT_FALSE(readObjectFile("/nonexistent/X.A01", sink));
}

TEST_F(FormatsTest, ObjectFileReadsBackWhatWasWritten) {
  std::vector<std::string> text = {" ORG 0F000H"};
  for (int i = 0; i < 40; ++i) text.push_back(" LD HL," + std::to_string(i * 977));
  text.push_back(" ORG 10H");
  text.push_back(" RST 38H");
  std::istringstream in(object(text));
  std::string bytes;
  std::uint16_t next = 0xF000;
  readObjectRecords(in, [&](std::uint16_t a, std::span<const std::uint8_t> b) {
    // A bar marks each jump in the addresses. Records that merely split a block follow on from
    // each other and add none, so the one bar expected is at ORG 10H, before the FFh of RST 38H.
    if (a != next) bytes += '|';
    for (auto x : b) bytes += static_cast<char>(x);
    next = static_cast<std::uint16_t>(a + b.size());
  });
  std::string expected;
  for (int i = 2; i <= 41; ++i)
    for (std::size_t k = 0; k + 1 < line(i).code().size(); k += 2)
      expected += static_cast<char>(std::stoi(line(i).code().substr(k, 2), nullptr, 16));
  expected += "|\xFF";
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace kavri::test
