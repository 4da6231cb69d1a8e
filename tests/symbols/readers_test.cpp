// The symbol readers on files SDCC wrote, a z88dk map laid out as its linker writes one, the
// program's own label file, and lines that are none of these.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "asm/labels.h"
#include "asm/object_file.h"
#include "platform/heap.h"
#include "symbols/readers.h"

namespace kavri {
namespace {

const std::filesystem::path kFixtures = KAVRI_SYMBOL_FIXTURES;

using Names = std::map<std::string, std::uint16_t>;

// Keeps one kind of symbol, area starts or ordinary names, as a map, so a comparison does not
// depend on the order in the file. Where a name comes twice the later address stays.
Names namesOf(const SymbolFile& f, bool markers) {
  Names out;
  for (const ReadSymbol& s : f.symbols)
    if (s.areaMarker == markers) out[s.name] = s.address;
  return out;
}

// The globals of prog.c as the linker's own listing (prog.map's area pages) gives them.
const Names kProgram = {
    {"_twice", 0x0200}, {"_sum_to", 0x0202}, {"_main", 0x021B}, {"_result", 0x9000}};
// _DATA begins at 9000h and holds the two bytes of _result, so the areas placed after it start at
// 9002h.
const Names kAreaStarts = {{".__.ABS.", 0x0000},       {"s__CABS", 0x0000},
                           {"s__DABS", 0x0000},        {"s__CODE", 0x0200},
                           {"s__DATA", 0x9000},        {"s__GSFINAL", 0x9002},
                           {"s__GSINIT", 0x9002},      {"s__HOME", 0x9002},
                           {"s__INITIALIZED", 0x9002}, {"s__INITIALIZER", 0x9002}};

TEST(SymbolReaders, SdccMapAndNoiceGiveTheLinkersNamesAndAddresses) {
  for (const char* name : {"sdcc/prog.map", "sdcc/prog.noi"}) {
    SCOPED_TRACE(name);
    const Opened<SymbolFile> f = readSymbolFile(kFixtures / name);
    ASSERT_TRUE(f) << f.reason();
    EXPECT_EQ((*f).format, std::string_view(name).ends_with("map") ? SymbolFormat::kSdccMap
                                                                   : SymbolFormat::kNoice);
    EXPECT_EQ(namesOf(*f, false), kProgram);
    EXPECT_EQ(namesOf(*f, true), kAreaStarts);
    // Nine areas have an s__ start and a partner l__ length; .__.ABS. has a start only. A length
    // is counted apart, so it is neither a name nor a bad line.
    EXPECT_EQ((*f).notAddresses, 9);  // l__CABS ... l__CODE: lengths
    EXPECT_TRUE((*f).bad.empty()) << badLinesText((*f).bad);
  }
}

// The image the linker wrote holds at each function's address the code that function begins
// with, so the addresses read are the ones the program runs at.
TEST(SymbolReaders, SdccAddressesHoldTheFunctionsCode) {
  // Filled from the records' bytes; at() throws for an address no record filled, so a gap fails
  // the test instead of reading as zero.
  std::map<std::uint16_t, std::uint8_t> image;
  ASSERT_TRUE(readObjectFile(kFixtures / "sdcc/prog.ihx",
                             [&](std::uint16_t a, std::span<const std::uint8_t> bytes) {
                               for (std::uint8_t b : bytes) image[a++] = b;
                             }));
  EXPECT_EQ(image.at(0x0200), 0x87);  // _twice: ADD A,A
  // _sum_to calls _twice; _main loads 10 and calls _sum_to, then stores DE at _result.
  EXPECT_EQ(image.at(0x020E), 0xCD);
  // The operand of a call is stored low byte first: 00h at 020Fh and 02h at 0210h give 0200h,
  // where _twice starts.
  EXPECT_EQ(image.at(0x020F) | image.at(0x0210) << 8, 0x0200);
  EXPECT_EQ(image.at(0x021B), 0x3E);
  EXPECT_EQ(image.at(0x021C), 10);
  EXPECT_EQ(image.at(0x021D), 0xCD);
  EXPECT_EQ(image.at(0x021E) | image.at(0x021F) << 8, 0x0202);
  EXPECT_EQ(image.at(0x0220), 0xED);  // LD (_result),DE
  // The store has a two-byte opcode, so its address begins at 0222h, two bytes after the EDh at
  // 0220h.
  EXPECT_EQ(image.at(0x0222) | image.at(0x0223) << 8, 0x9000);
}

TEST(SymbolReaders, Z88dkMapTakesAddressesAndLeavesConstantsOut) {
  const Opened<SymbolFile> f = readSymbolFile(kFixtures / "z88dk/prog.map");
  ASSERT_TRUE(f) << f.reason();
  EXPECT_EQ((*f).format, SymbolFormat::kZ88dkMap);
  Names want = kProgram;
  want["l_loop"] = 0x0208;  // a local label is an address too
  EXPECT_EQ(namesOf(*f, false), want);
  EXPECT_TRUE(namesOf(*f, true).empty());
  EXPECT_EQ((*f).notAddresses, 4);  // CHAR_BELL, __head, __tail, __size
  EXPECT_TRUE((*f).bad.empty()) << badLinesText((*f).bad);
}

TEST(SymbolReaders, LabelFileReadsBackWhatSaveLabelWrites) {
  Heap heap;
  LabelTable labels(heap);
  for (const char* n : {"_main", "LOOP", "_buf"}) ASSERT_TRUE(labels.add(n));
  labels.setValue("_main", "0100");
  // LOOP gets a value too, so what keeps it out of the text is its name and not a missing value.
  labels.setValue("LOOP", "0105");
  labels.setValue("_buf", "C000");
  const std::string text = labelFileText(labels);  // the "_" names only
  const SymbolFile f = readSymbols(text, SymbolFormat::kLabelFile);
  EXPECT_EQ(namesOf(f, false), (Names{{"_main", 0x0100}, {"_buf", 0xC000}}));
  EXPECT_TRUE(f.bad.empty());
}

// Runs malformed lines of each format past the reader: a refused line adds no name, leaves its
// number and a reason in bad, and does not stop the reading.
TEST(SymbolReaders, BadLinesAreNamedNeverGuessed) {
  struct Case {
    SymbolFormat format;
    std::string text;
    Names taken;
    std::vector<int> badLines;
    std::string firstWhy;
  };
  // 10000H and 0x1C000 have the right form but do not fit 16 bits. A CR without LF is no line end,
  // so it lands in the name. The LOAD line and the map's headings and area table are passed over
  // without a complaint.
  const Case cases[] = {
      {SymbolFormat::kLabelFile,
       "_a = 0100H\r\n_b = 01G0H\r\n_c 0102H\r\n\r\n_d = 10000H\r\n",
       {{"_a", 0x100}},
       {2, 3, 5},
       "the value is no hex number"},
      {SymbolFormat::kLabelFile, "_a = 0100\n", {}, {1}, "the value is no hex number ended by H"},
      {SymbolFormat::kLabelFile, "x\r_b = 0100H\n", {}, {1}, "the name holds a control character"},
      {SymbolFormat::kNoice,
       "DEF _a 0x100\nDEF _b 256\nDEF _c\nSET x\nLOAD p.ihx\nDEF _d 0x1C000\n",
       {{"_a", 0x100}},
       {2, 3, 4, 6},
       "the value is no 0x hex number"},
      {SymbolFormat::kZ88dkMap,
       "_a = $0100 ; addr, public, , m, code, a.c:1\n_b = 0100 ; addr, public\n"
       "_c = $1C000 ; addr, public, , m, BANK_1, a.c:2\n_d = $0101 ; label\n_e = $0102\n",
       {{"_a", 0x100}},
       {2, 3, 4, 5},
       "the value is no $ hex number"},
      {SymbolFormat::kSdccMap,
       "ASxxxx Linker V03.00\n      Value  Global\n      -----  ------\n     00000200  _a  m\n"
       "     0001C000  _far  m\n     zz  _b  m\n     00000300\n\nArea  Addr\n_CODE 00000200\n",
       {{"_a", 0x200}},
       {5, 6, 7},
       "the value is beyond FFFFh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SymbolFile f = readSymbols(c.text, c.format);
    EXPECT_EQ(namesOf(f, false), c.taken);
    std::vector<int> lines;
    for (const BadSymbolLine& b : f.bad) lines.push_back(b.line);
    EXPECT_EQ(lines, c.badLines);
    ASSERT_FALSE(f.bad.empty());
    EXPECT_EQ(f.bad[0].why, c.firstWhy);
  }
}

TEST(SymbolReaders, FormatFoundByExtensionOrFirstLine) {
  struct Case {
    const char* path;
    std::string text;
    std::optional<SymbolFormat> format;
  };
  // The .lbl and .noi extensions settle the format even with empty text, and P.NOI shows that
  // letter case does not matter. Two linkers write .map files, so there the first line that is not
  // blank decides, as it does for other extensions. A text of no known form gives no format rather
  // than a default.
  const Case cases[] = {
      {"p.lbl", "", SymbolFormat::kLabelFile},
      {"P.NOI", "", SymbolFormat::kNoice},
      {"p.map", "\nASxxxx Linker V03.00 + NoICE + sdld,  page 1.\n", SymbolFormat::kSdccMap},
      {"p.map", "_main = $0200 ; addr, public, , p, code, p.c:1\n", SymbolFormat::kZ88dkMap},
      {"p.map", "Memory map of something else\n", std::nullopt},
      {"p.sym", "DEF _main 0x200\n", SymbolFormat::kNoice},
      {"p.txt", "_main        = 0200H\n", SymbolFormat::kLabelFile},
      {"p.txt", "hello\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(symbolFormatOf(c.path, c.text), c.format);
  }
}

TEST(SymbolReaders, BadLinesTextNamesTheFirstLines) {
  // The count covers all bad lines while the list stops at a limit, three when none is given; the
  // dots appear only when lines were left off.
  const std::vector<BadSymbolLine> bad = {{2, "a"}, {3, "b"}, {9, "c"}, {12, "d"}};
  EXPECT_EQ(badLinesText(bad), "4 bad lines left out (line 2: a; line 3: b; line 9: c; ...)");
  EXPECT_EQ(badLinesText(bad, 1), "4 bad lines left out (line 2: a; ...)");
  EXPECT_EQ(badLinesText({{7, "x"}}), "1 bad line left out (line 7: x)");
}

TEST(SymbolReaders, AFileThatIsNoSymbolFileIsRefusedWithItsName) {
  const Opened<SymbolFile> none = readSymbolFile(kFixtures / "z88dk/README");
  ASSERT_FALSE(none);
  EXPECT_NE(none.reason().find("README: no symbol file"), std::string::npos) << none.reason();
  const Opened<SymbolFile> missing = readSymbolFile(kFixtures / "nofile.map");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.reason().find("nofile.map"), std::string::npos);
}

}  // namespace
}  // namespace kavri
