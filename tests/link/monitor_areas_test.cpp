#include "link/monitor_areas.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

TEST(MonitorAreasTest, AWriteIsCheckedAgainstEveryAreaWithItsEndsAndTheWrap) {
  LinkConfig moved;
  moved.pBufReg = 0xFFF0;  // the register block wraps to 0009h
  moved.addrRtg = 0x9000;
  struct Case {
    const LinkConfig& config;
    std::uint16_t address;
    std::size_t length;
    const char* use;  // nullptr: no area touched
  };
  const LinkConfig defaults;
  const Case cases[] = {
      {defaults, 0x0040, 0x7CC0, nullptr},        // 0040h..7CFFh, between two areas
      {defaults, 0x003F, 1, "monitor code"},      // the last byte of the code
      {defaults, 0xFFFF, 2, "monitor code"},      // wraps onto 0000h
      {defaults, 0x7DFE, 1, "port mailbox"},      // the data area's last byte
      {defaults, 0x7DFF, 0x91, nullptr},          // 7DFFh..7E8Fh
      {defaults, 0x7E00, 0x200, "port mailbox"},  // runs into 7F90h
      {defaults, 0x8000, 0x105, nullptr},         // ends just below PBufReg
      {defaults, 0x811E, 2, "PBufReg"},           // the block's last byte
      {defaults, 0x811F, 1, nullptr},
      {defaults, 0x8121, 1, "Addr Rtg"},
      {defaults, 0x8122, 0x7000, nullptr},
      {defaults, 0x7000, 0, nullptr},      // nothing written
      {moved, 0x8105, 0x40, nullptr},      // the areas follow the configuration
      {moved, 0x0005, 1, "monitor code"},  // the code comes first in the order
      {moved, 0xFFFF, 1, "PBufReg"},
      {moved, 0x8FFF, 2, "Addr Rtg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " +" << c.length);
    const auto hit = monitorAreaHit(c.config, c.address, c.length);
    if (c.use == nullptr) {
      EXPECT_FALSE(hit) << hit->use;
    } else {
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->use, c.use);
    }
  }
}

}  // namespace
}  // namespace kavri
