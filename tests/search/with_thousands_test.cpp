#include <string>

#include <gtest/gtest.h>

#include "viewer/search/go_to.h"

namespace search {
namespace {

TEST(WithThousands, GroupsDigitsInThrees) {
  const struct {
    unsigned long number;
    const char* shown;
  } cases[] = {
      {0, "0"},        {7, "7"},          {999, "999"},        {1000, "1,000"},
      {1358, "1,358"}, {65535, "65,535"}, {100000, "100,000"}, {1234567, "1,234,567"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithThousands(c.number), c.shown) << c.number;
}

}  // namespace
}  // namespace search
