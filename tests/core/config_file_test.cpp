#include "config/config_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kavri {
namespace {

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The built-in records meet the rules a loaded record must meet, so the file they make (the
// delivered one) is taken; a whole file replaces every record, a shorter one keeps the rest.
TEST(ConfigRecordsTest, TheBuiltInFileIsTakenOverAnyRecords) {
  const config::Records builtIn = config::builtIn();
  for (std::size_t i = 0; i < builtIn.runOptions.size(); ++i)
    EXPECT_TRUE(
        config::accepts(builtIn.runOptions[i], builtIn.runOptions[i], config::kRunOptionsInterior))
        << "Option-Run field " << i + 1;
  for (std::size_t i = 0; i < builtIn.configuration.size(); ++i)
    EXPECT_TRUE(config::accepts(builtIn.configuration[i], builtIn.configuration[i],
                                config::kConfigurationInterior))
        << "Configuration field " << i + 1;

  const std::string file = config::fileBytes(builtIn);
  ASSERT_EQ(file.size(), config::kFileBytes);
  const config::Records blank{};  // check boxes at 1,1 where the file has other kinds
  const std::optional<config::Records> loaded = config::loadBytes(blank, asBytes(file));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(config::fileBytes(*loaded), file);
  EXPECT_EQ(loaded->field(config::kSpeed).number, 200);
  EXPECT_EQ(loaded->field(config::kColour).label, " Color");
  EXPECT_FALSE(config::loadBytes(blank, asBytes(file.substr(0, config::kRunOptionBytes))))
      << "the blank Configuration records are kept and refused";
}

}  // namespace
}  // namespace kavri
