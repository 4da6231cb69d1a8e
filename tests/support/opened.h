#pragma once
// ASSERT_TRUE(isOpened(x)) for an opener's answer: on failure the message is the opener's reason.
#include <gtest/gtest.h>

#include "base/opened.h"

namespace kavri::testing {

template <typename T>
::testing::AssertionResult isOpened(const Opened<T>& opened) {
  if (opened) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << opened.reason();
}

}  // namespace kavri::testing
