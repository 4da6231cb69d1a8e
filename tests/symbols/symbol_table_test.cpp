// The loaded names: which one stays when two give a name, which one an address shows, and the
// routine an address lies in.
#include <gtest/gtest.h>

#include "symbols/symbol_table.h"

namespace kavri {
namespace {

SymbolFile file(std::vector<ReadSymbol> symbols) {
  SymbolFile f;
  f.format = SymbolFormat::kNoice;
  f.symbols = std::move(symbols);
  return f;
}

TEST(SymbolTable, TheProgramsLabelsAndEarlierFilesKeepTheirNames) {
  SymbolTable t;
  const auto own = [](std::string_view n) { return n == "LOOP"; };
  SymbolLoad first = t.add("a.noi", file({{"_main", 0x200}, {"LOOP", 0x300}}), own);
  EXPECT_EQ(first.taken, 1);
  EXPECT_EQ(first.kept, std::vector<std::string>{"LOOP"});
  EXPECT_FALSE(t.addressOf("LOOP"));
  SymbolLoad second = t.add("b.map", file({{"_main", 0x999}, {"_putc", 0x400}}), own);
  EXPECT_EQ(second.taken, 1);
  EXPECT_EQ(second.kept, std::vector<std::string>{"_main"});
  EXPECT_EQ(t.addressOf("_main"), 0x200);
  EXPECT_EQ(t.addressOf("_putc"), 0x400);
  EXPECT_FALSE(t.addressOf("_MAIN"));  // names are case-sensitive
  EXPECT_EQ(t.files(), (std::vector<std::string>{"a.noi", "b.map"}));
}

// A rebuilt program's file loaded again gives its new addresses, and the names it no longer
// has go.
TEST(SymbolTable, LoadingAFileAgainReplacesWhatItGave) {
  SymbolTable t;
  (void)t.add("p.noi", file({{"_main", 0x200}, {"_old", 0x210}}));
  const SymbolLoad again = t.add("p.noi", file({{"_main", 0x240}}));
  EXPECT_TRUE(again.replaced);
  EXPECT_TRUE(again.kept.empty());
  EXPECT_EQ(t.addressOf("_main"), 0x240);
  EXPECT_FALSE(t.addressOf("_old"));
  EXPECT_FALSE(t.nameAt(0x210));
  EXPECT_EQ(t.files(), std::vector<std::string>{"p.noi"});
  EXPECT_EQ(t.size(), 1u);
}

TEST(SymbolTable, AnAddressShowsAnOrdinaryNameNeverAnAreaStart) {
  SymbolTable t;
  (void)t.add("p.noi", file({{"s__CODE", 0x200, true},
                             {"_twice", 0x200},
                             {"_late", 0x200},
                             {"s__DATA", 0x9000, true}}));
  EXPECT_EQ(t.nameAt(0x200), "_twice");
  EXPECT_FALSE(t.nameAt(0x9000));  // only an area's start: no name for what lies there
  EXPECT_EQ(nearNameText(*t.nearest(0x9001)), "_twice+8E01") << "past the area start";
  EXPECT_EQ(t.addressOf("s__DATA"), 0x9000) << "an area start can be typed";
  EXPECT_FALSE(t.nameAt(0x201));
}

TEST(SymbolTable, NearestIsTheNameAtOrBelowWithTheDistance) {
  SymbolTable t;
  (void)t.add("p.noi", file({{"_twice", 0x200}, {"_sum_to", 0x202}, {"_main", 0x21B}}));
  struct Case {
    std::uint16_t address;
    std::optional<std::string> text;
  };
  const Case cases[] = {{0x1FF, std::nullopt}, {0x200, "_twice"},       {0x201, "_twice+0001"},
                        {0x202, "_sum_to"},    {0x21A, "_sum_to+0018"}, {0x21B, "_main"},
                        {0xFFFF, "_main+FDE4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<NearName> n = t.nearest(c.address);
    ASSERT_EQ(n.has_value(), c.text.has_value());
    if (n) {
      EXPECT_EQ(nearNameText(*n), *c.text);
    }
  }
  t.clear();
  EXPECT_FALSE(t.nearest(0x300));
  EXPECT_FALSE(t.addressOf("_main"));
}

}  // namespace
}  // namespace kavri
