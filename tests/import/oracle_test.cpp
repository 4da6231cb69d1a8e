// Each construct the importer reads, in the style of each oracle assembler: the converted
// program must assemble in KAVRI to the bytes the oracle makes of the original (space that
// DEFS leaves open aside). Where the oracle lacks the spelling (.BYTE, #if, "="), it assembles
// the same program in its own spelling.
#include <algorithm>

#include "import_fixture.h"

namespace kavri::test {
namespace {

// One program and the assembler that judges it. The table below fills these by position, so the
// field order is part of its format, and oracleMain can be left off the end.
struct OracleCase {
  const char* name;
  Oracle oracle;
  // The main file must come first: the oracle is told to assemble files.front(). The others are
  // reached from it through INCLUDE and INCBIN by their relative names.
  Files files;
  // Null means that the oracle reads the same main file as the importer.
  const char* oracleMain = nullptr;  // the oracle's own spelling of the main file, if it differs
};

constexpr Oracle P = Oracle::pasmo;
constexpr Oracle Z = Oracle::z80asm;

// Every program here starts at org 100h, the address the test hands to oracleImage, so keep the
// two equal. A spelling given in oracleMain must describe the same bytes: in the "#if" case debug
// is defined as 0, so #ifdef keeps "ld a,1" and #ifndef drops "ld a,2", and the oracle's text has
// just the first. The INCBIN data is built with its length, 12, because the zero byte after "Hi"
// would otherwise end the string there.
const OracleCase kCases[] = {
    // Data: several values on a line, strings, words.
    {"values on one line",
     P,
     {{"p.asm",
       "\torg 100h\n\tdefb 1, 2,3 , 255\n\tdefw 1234h, 5, 0, start\n\tdb 'A', \"bc\", 0\n"
       "\tdw $, $\nstart:\tnop\n"}}},
    {"values on one line",
     Z,
     {{"z.asm",
       "\torg 100h\n\tdefb 1, 2,3 , 255\n\tdefw 1234h, 5, 0, start\n\tdb \"bc\", 0\n\tdb 'A'\n"
       "\tdw $, $\nstart:\tnop\n"}}},
    {"data spellings",
     P,
     {{"p.asm", "\torg 100h\n\t.byte 1,2\n\t.word 300h\n\tDM \"xy\"\n\tdefm 'z'\n\tDB 3\n"}},
     "\torg 100h\n\tdb 1,2\n\tdw 300h\n\tdb \"xy\"\n\tdb 'z'\n\tdb 3\n"},
    {"strings and escapes",
     P,
     {{"p.asm",
       "\torg 100h\n\tdb \"a\\tb\\n\\x41\\101\\\\\\\"\",0\n\tdefm 'it''s'\n"
       "\tdb \"semi;colon\", ';'\n\tdb 'x\"y'\n"}}},
    {"strings and escapes",
     Z,
     {{"z.asm",
       "\torg 100h\n\tdb \"a\\tb\\n\\101\\\\\\\"\", 0\n\tld a,'\\n'\n\tld b,'\\t'\n"
       "\tdb \"semi;colon\", ';'\n"}}},
    {"byte values out of range", P, {{"p.asm", "\torg 100h\n\tdb -1, 300, -128\n\tdw -1\n"}}},
    // Labels.
    {"labels with and without colon",
     P,
     {{"p.asm",
       "\torg 100h\nfirst\tnop\nsecond:\tjr first\nthird: ld a,1\n  fourth: jp second\n"
       "alone:\n\tjp alone\n"}}},
    {"long labels renamed",
     P,
     {{"p.asm",
       "\torg 100h\nprint_string:\tld a,(hl)\nprint_status:\tjp print_string\n"
       "print_st:\tjp print_status\n\tcall print_st\n"
       "a_very_long_table_name:\tdw print_string, print_status, a_very_long_table_name\n"}}},
    {"long labels renamed",
     Z,
     {{"z.asm",
       "\torg 100h\nprint_string:\tld a,(hl)\nprint_status:\tjp print_string\n"
       "\tcall print_status\n"}}},
    {"labels that differ in case",
     P,
     {{"p.asm", "\torg 100h\nloop:\tnop\nLOOP:\tjp loop\n\tjp LOOP\n"}}},
    // Numbers.
    {"numbers",
     P,
     {{"p.asm",
       "\torg 100h\n\tdb 0x41, $41, #41, &41, &H41, %101, 101b, 17o, 17q, 12d, 1$0h, 0FFh\n"
       "\tdb 'A', '''', \"B\", 'A'+1\n\tdw 0xBEEF, $C000\n"}}},
    {"numbers",
     Z,
     {{"z.asm",
       "\torg 100h\n\tdb 0x41, $41, 0Eh, &hE, &o16, &b1110, %1110, 1110b, 16o, 16q, 14d\n"
       "\tdb 's', '\\n', '\\101'\n\tdw 0xBEEF, $C000\n"}}},
    // Lower case and blanks.
    {"lower case and blanks after commas",
     P,
     {{"p.asm",
       "\torg 100h\n\tld a, ( ix + 5 )\n\tLD   HL , 1234H\n\tld (iy - 3) , 0ffh\n"
       "\tex af, af'\n\tout ( c ) , a\n"}}},
    // Equates.
    {"equates",
     P,
     {{"p.asm",
       "size equ 10\ndouble: equ size*2\n\torg 100h\n\tld b,size\n\tld c,double\n"
       "\tld hl,later\nlater equ 1234h\ncount defl 1\n\tdb count\ncount defl count+1\n\tdb "
       "count\n"}}},
    {"equates",
     Z,
     {{"z.asm", "size: equ 10\ndouble: equ size*2\n\torg 100h\n\tld b,size\n\tld c,double\n"}}},
    {"= for EQU",
     P,
     {{"p.asm", "size = 10\n\torg 100h\n\tld b,size\n"}},
     "size equ 10\n\torg 100h\n\tld b,size\n"},
    // Conditionals.
    {"IF ELSE ENDIF",
     P,
     {{"p.asm",
       "debug equ 1\n\torg 100h\n\tif debug\n\tnop\n\telse\n\thalt\n\tendif\n"
       "\tif debug = 0\n\tld a,1\n\tif 1\n\tld a,2\n\tendif\n\telse\n\tif debug > 0\n"
       "\tld a,3\n\tendif\n\tendif\n"}}},
    {"IF ELSE ENDIF",
     Z,
     {{"z.asm",
       "debug: equ 1\n\torg 100h\n\tif debug\n\tnop\n\telse\n\thalt\n\tendif\n"
       "\tif debug == 0\n\tld a,1\n\telse\n\tld a,3\n\tendif\n"}}},
    {"#if",
     P,
     {{"p.asm",
       "debug equ 0\n\torg 100h\n#if debug\n\tnop\n#else\n\thalt\n#endif\n#ifdef debug\n"
       "\tld a,1\n#endif\n#ifndef debug\n\tld a,2\n#endif\n"}},
     "debug equ 0\n\torg 100h\n\tif debug\n\tnop\n\telse\n\thalt\n\tendif\n\tld a,1\n"},
    // Expressions beyond sums and differences.
    {"expressions",
     P,
     {{"p.asm",
       "base equ 8000h\n\torg 100h\n\tld a,high(base)\n\tld b,low base\n\tld c,HIGH(tab)\n"
       "\tld de,0+(base+2)*2\n\tld hl,base/256\n\tdw 7 mod 4, 1 shl 4, base shr 8, 0f0h and 3ch\n"
       "\tdw 1 or 6, 5 xor 1, not 0, 100 % 7, 3 << 2, 256 >> 4, 5 & 3, 5 | 2, ~1\n"
       "\tdw -(2+3), (1+2)*(3+4), 10/3\ntab:\tnop\n"}}},
    {"expressions",
     Z,
     {{"z.asm",
       "base: equ 8000h\n\torg 100h\n\tld de,(base+2)*2\n\tld hl,base/256\n"
       "\tdw 1 << 4, base >> 8, 0f0h & 3ch, 1 | 6, 5 ^ 1, ~0, -(2+3), (1+2)*(3+4), 17/5\n"
       "\tld a, 1 << (3 + 1)\n\tld b, 2 > 1 ? 7 : 8\n"}}},
    // The current address.
    {"$",
     P,
     {{"p.asm",
       "\torg 100h\nhere equ $\n\tjr $\n\tdw $+2\n\tld hl,$-1\n\tdjnz $\n\tdw here\n"
       "\tjp $+3\nlen equ $-here\n\tdb len\n"}}},
    {"$", Z, {{"z.asm", "\torg 100h\n\tjr $\n\tdw $+2\n\tld hl,$-1\n\tdjnz $\n"}}},
    // Space.
    {"DEFS",
     P,
     {{"p.asm",
       "\torg 100h\n\tnop\nbuf:\tds 10\n\tnop\n\tds 3,0ffh\n\tdefs 4,' '\n\tds 2\nlast:\tnop\n"
       "\tds 120h-$\n\tnop\n"}}},
    {"DEFS",
     Z,
     {{"z.asm", "\torg 100h\n\tnop\nbuf:\tds 10\n\tnop\n\tds 3,0ffh\n\tdefs 0x120 - $\n\tnop\n"}}},
    // Macros.
    {"macros",
     P,
     {{"p.asm",
       "print macro text, len\n\tlocal again\n\tld hl, text\n\tld b, len\nagain:\tld a,(hl)\n"
       "\tinc hl\n\tdjnz again ; loop\n\tendm\nsave macro\n\tpush af\n\tpush bc\n\tendm\n"
       "macro twice, x\n\tprint x, 2\n\tprint x, 3\n\tendm\n"
       "\torg 100h\nstart:\tprint msg, 5\n\tsave\n\ttwice msg\n\tjp start\nmsg:\tdb 'Hello'\n"}}},
    {"macros",
     Z,
     {{"z.asm",
       "\torg 100h\nprint:\tmacro string\n\tld hl, string\n.start:\tld a, (hl)\n\tand a\n"
       "\tjr z, .finish\n\tinc hl\n\tjr .start\n.finish:\tendm\nstart:\tprint text\n"
       "\tprint text2\n\tjp start\ntext:\tdb \"one\", 0\ntext2:\tdb \"two\", 0\n"}}},
    {"PROC, LOCAL and EXITM",
     P,
     {{"p.asm",
       "\torg 100h\nfirst\tproc\n\tlocal loop\nloop:\tdjnz loop\n\tret\n\tendp\nsecond\tproc\n"
       "\tlocal loop\nloop:\tdec a\n\tjr nz,loop\n\tjp first\n\tendp\nlimited macro n\n"
       "\tif n > 2\n\texitm\n\tendif\n\tdb n\n\tendm\n\tlimited 1\n\tlimited 5\n\tlimited 2\n"}}},
    {"REPT",
     P,
     {{"p.asm", "\torg 100h\n\trept 3\n\trlca\n\tendm\n\trept 0\n\thalt\n\tendm\n\tnop\n"}}},
    // Files.
    {"INCLUDE relative to the including file",
     P,
     {{"p.asm", "\torg 100h\n\tinclude \"a.inc\"\n\tinclude 'sub/b.inc'\n\tjp start\n"},
      {"a.inc", "start:\tld a,1 ; from a\n"},
      {"sub/b.inc", "\tinclude \"c.inc\"\n\tdb 2\n"},
      {"sub/c.inc", "\tdb 3\n"}}},
    {"INCLUDE relative to the including file",
     Z,
     {{"z.asm", "\tinclude \"a.inc\"\n\torg 100h\n\tld a,value\n"}, {"a.inc", "value: equ 7\n"}}},
    {"INCBIN",
     P,
     {{"p.asm", "\torg 100h\n\tincbin \"data.bin\"\n\tnop\n"},
      {"data.bin", std::string("Hi\0\x01\xFFthere\r\n", 12)}}},
    {"END", P, {{"p.asm", "\torg 100h\n\tnop\n\tend\n\thalt\n"}}},
    // Instructions in the spellings other assemblers take.
    {"instructions",
     P,
     {{"p.asm",
       "\torg 100h\n\tld a,(ix-128)\n\tld (iy+127),255\n\tld (ix-128),255\n\tld (ix+200),a\n"
       "\tin a,(0feh)\n\tjp (hl)\n\tjp (ix)\n\tim 2\n\trst 38h\n\trst 8\n\tbit 7,(ix+3)\n"
       "\tld sp,hl\n\tadc hl,de\n\tld a,(ix)\n\tex (sp),ix\n\tld a,[hl]\n\tld hl,(1234h)\n"
       "\tld (hl),-1\n\tld a,-1\n\tld hl,-1\n"}}},
    {"instructions",
     Z,
     {{"z.asm",
       "\torg 100h\n\tsub a,b\n\tadd b\n\tld (ix+-3),a\n\tld a,(iy+0)\n\tld (ix+0),7\n"
       "\tex af,af'\n\tret nz\n"}}},
};

// The oracle's name has to be part of it, since entries such as "macros" and "DEFS" stand in the
// table once for each assembler.
std::string caseName(const OracleCase& c) {
  return std::string(oracleName(c.oracle)) + ": " + c.name;
}

// Runs the whole table in one test. A case that cannot go on records a failure and continues with
// the next one, so a single broken construct does not hide the results of the rest.
TEST(ImportOracle, EveryConstructGivesTheOraclesBytes) {
  for (const OracleCase& c : kCases) {
    SCOPED_TRACE(caseName(c));
    // A missing assembler counts as a failure and not as a skip; otherwise the test could pass
    // without having compared anything.
    if (!haveOracle(c.oracle)) {
      ADD_FAILURE() << oracleName(c.oracle) << " is not installed (./kavri.sh test installs it)";
      continue;
    }
    // Each case gets its own directory, because names such as p.asm and a.inc recur with other
    // contents.
    TempDir dir;
    const ImportResult r = importFiles(dir, c.files);
    // The checks below need a program that was read, so the case ends here.
    if (!r.read) {
      ADD_FAILURE() << "not read";
      continue;
    }
    // Compared with an empty list, not tested for emptiness, so that a failure prints the
    // messages. Renames are not checked here, since cases with long labels bring them about on
    // purpose.
    EXPECT_EQ(messagesOf(r, ImportMessage::Kind::notConverted), std::vector<std::string>());
    EXPECT_EQ(r.checkFailure, "");
    const Image ours = kavriImage(r);
    // Written after the import, so the importer has had no chance to read the oracle's spelling.
    if (c.oracleMain) dir.write("oracle.asm", c.oracleMain);
    std::string log;
    // The oracle runs in the directory the importer used and so finds the same included files. Its
    // log is kept for the failure message below.
    const std::optional<Image> theirs =
        oracleImage(c.oracle, dir, c.oracleMain ? "oracle.asm" : c.files.front().first, 0x100, log);
    if (!theirs) {
      ADD_FAILURE() << "the oracle refused the program: " << log;
      continue;
    }
    // Two empty images would have no differences, so a match proves something just when the oracle
    // produced bytes.
    EXPECT_FALSE(theirs->empty());
    // compareImages answers with a text that is empty on a match; comparing it with "" puts the
    // difference itself into the failure.
    EXPECT_EQ(compareImages(ours, *theirs), "");
  }
}

// A program as real ones are laid out: its definitions and routines in 18 included files, five
// macros used twenty times, long names, lists of values, conditions and space.
Files wholeProgram() {
  Files files;
  std::string main =
      "; the whole program\n"
      "\tinclude \"defs.inc\"\n"
      "\tinclude \"macros.inc\"\n"
      "\torg 8000h\n"
      "entry_point:\n"
      "\tld sp, stack_top\n";
  // The loop below takes these in turn by i % 5, so its 20 rounds use each macro four times. With
  // the values from defs.inc, print_at 1, 2 loads HL with 0C000h + 1 * 32 + 2 = 0C022h.
  const char* const uses[] = {"save_registers", "restore_registers", "print_at 1, 2, message_one",
                              "fill_block screen_buffer, 32, ' '", "delay_loop 10"};
  for (int i = 0; i < 20; ++i) main += std::string("\t") + uses[i % 5] + "\n";
  for (int i = 1; i <= 16; ++i) main += "\tinclude \"part" + std::to_string(i) + ".inc\"\n";
  // The label follows the 64 reserved bytes because the Z80 stack grows downwards: SP starts just
  // above the space and pushes fill it from the top.
  main += "\tjp entry_point\nstack_space:\tds 64\nstack_top:\n";
  files.push_back({"main.asm", main});
  files.push_back({"defs.inc",
                   "SCREEN_WIDTH\tequ 32\nscreen_buffer\tequ 0C000h\nDEBUG_BUILD\tequ 0\n"
                   "ATTRIBUTE_NORMAL equ 7 << 3 | 1\n"});
  files.push_back({"macros.inc",
                   "save_registers macro\n\tpush af\n\tpush bc\n\tpush de\n\tpush hl\n\tendm\n"
                   "restore_registers macro\n\tpop hl\n\tpop de\n\tpop bc\n\tpop af\n\tendm\n"
                   "print_at macro row, column, text\n"
                   "\tld hl, screen_buffer + row * SCREEN_WIDTH + column\n\tld de, text\n"
                   "\tcall copy_string\n\tendm\n"
                   "fill_block macro where, count, value\n\tld hl, where\n\tld b, count\n"
                   "\tld a, value\n\tcall fill_bytes\n\tendm\n"
                   "delay_loop macro n\n\tlocal wait\n\tld b, n\nwait:\tdjnz wait\n\tendm\n"});
  for (int i = 1; i <= 16; ++i) {
    const std::string n = std::to_string(i);
    std::string part = "; part " + n + "\nroutine_number_" + n + ":\n\tld a, " + n +
                       " * 3\n\tld (ix + " + n + "), a\n\tcp 'A' + " + n + "\n";
    // Shared routines go into one part, as a second copy would define their labels twice.
    // copy_string tests the byte before storing it, so the closing 0 ends the copy and is not
    // written.
    if (i == 1)
      part +=
          "copy_string:\n\tld a, (de)\n\tor a\n\tret z\n\tld (hl), a\n\tinc hl\n"
          "\tinc de\n\tjr copy_string\nfill_bytes:\n\tld (hl), a\n\tinc hl\n"
          "\tdjnz fill_bytes\n\tret\n";
    // message_one ends in the 0 that copy_string stops at. The $ stands third in its DW list, so
    // the bytes also show which address it means in the middle of a line.
    if (i == 2)
      part +=
          "message_one:\tdb \"Score: \", '0' + 5, 0\n"
          "table_of_words:\tdw routine_number_1, routine_number_2, $, 0FFFFh\n";
    // DEBUG_BUILD is 0 in defs.inc, so the nop is assembled and the halt is left out.
    if (i == 3) part += "\tif DEBUG_BUILD\n\thalt\n\telse\n\tnop\n\tendif\n";
    // The leading "0 +" keeps the operand from opening with a parenthesis, which in Z80 syntax
    // marks a load from memory. HIGH and * 256 together clear the low byte: 8123h would become
    // 8100h.
    if (i == 4) part += "\tld a, ATTRIBUTE_NORMAL\n\tld hl, 0 + (HIGH table_of_words) * 256\n";
    part += "\tret\n";
    files.push_back({"part" + n + ".inc", part});
  }
  return files;
}

TEST(ImportOracle, AWholeProgramWithMacrosAndIncludesGivesPasmosBytes) {
  if (!haveOracle(P)) FAIL() << "pasmo is not installed (./kavri.sh test installs it)";
  TempDir dir;
  const Files files = wholeProgram();
  const ImportResult r = importFiles(dir, files);
  EXPECT_EQ(messagesOf(r, ImportMessage::Kind::notConverted), std::vector<std::string>());
  // Stricter than the table test: ordinary source like this must not raise warnings either.
  EXPECT_EQ(messagesOf(r, ImportMessage::Kind::warning), std::vector<std::string>());
  // Eleven long names, the sixteen routines (their numbers kept) and three uses of a LOCAL.
  const auto renamed = messagesOf(r, ImportMessage::Kind::renamed);
  // The five macro names are not in this sum, though they are long too. delay_loop is expanded
  // four times, but one expansion adds no message.
  EXPECT_EQ(renamed.size(), 30u);
  // The number in front is the line within the file that defines the name. New names have at most
  // eight characters, and a closing number costs letters: ROUTINE1, but ROUTIN16.
  for (const char* m :
       {"2: renamed routine_number_1 to ROUTINE1", "2: renamed routine_number_16 to ROUTIN16",
        "27: renamed wait to WAIT1", "4: renamed ATTRIBUTE_NORMAL to ATTRIBUT"})
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), m), renamed.end()) << m;
  EXPECT_EQ(r.checkFailure, "");
  std::string log;
  const std::optional<Image> theirs = oracleImage(P, dir, "main.asm", 0, log);
  // Must stop the test on failure, because the next line dereferences the image.
  ASSERT_TRUE(theirs) << log;
  EXPECT_EQ(compareImages(kavriImage(r), *theirs), "");
  int lines = 0;
  // Every generated file ends in a newline, so counting newlines counts lines. The sum covers all
  // 19 files once each; an include skipped or read twice would show up here.
  for (const auto& [name, text] : files)
    lines += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(r.linesRead, lines);
}

// Where the two families of assemblers read the same text differently, the line is not
// converted; the oracles confirm that they do disagree.
TEST(ImportOracle, TextsTheOraclesReadDifferentlyAreNotConverted) {
  if (!haveOracle(P) || !haveOracle(Z))
    FAIL() << "pasmo and z80asm are needed (./kavri.sh test installs them)";
  // Each text changes its value with operator precedence. 1 << 3 + 1 is 9 if the shift goes first
  // and 16 if the sum does; -1 + 2 is 1 or -3; ~1 + 2 is 0 or -4.
  const char* const kTexts[] = {"1 << 3 + 1", "7 & 3 == 3", "-1 + 2", "~1 + 2"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    // Pasmo gets "=" for equality, and the other texts go to both assemblers unchanged. The
    // std::string makes this compare characters and not pointers.
    const std::string pasmoText = std::string(text) == "7 & 3 == 3" ? "7 & 3 = 3" : text;
    TempDir dir;
    dir.write("p.asm", "\torg 100h\n\tdb " + pasmoText + "\n");
    dir.write("z.asm", "\torg 100h\n\tdb " + std::string(text) + "\n");
    std::string log;
    const auto p = oracleImage(P, dir, "p.asm", 0x100, log);
    const auto z = oracleImage(Z, dir, "z.asm", 0x100, log);
    // Both images are dereferenced next, so a refusal by either assembler has to end the test.
    ASSERT_TRUE(p && z) << log;
    // Checks the premise: if both gave the same byte, there would be no reason to refuse the line.
    EXPECT_NE(*p, *z) << "the oracles agree";
    const ImportResult r =
        importFiles(dir, {{"z.asm", "\torg 100h\n\tdb " + std::string(text) + "\n"}});
    const auto notConverted = messagesOf(r, ImportMessage::Kind::notConverted);
    // Stops the test unless there is exactly one message, since element 0 is read next. It also
    // shows that the org line was not refused along with the db line.
    ASSERT_EQ(notConverted.size(), 1u);
    EXPECT_NE(notConverted[0].find("the value depends on the assembler"), std::string::npos)
        << notConverted[0];
  }
}

}  // namespace
}  // namespace kavri::test
