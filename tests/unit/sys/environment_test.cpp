#include "sys/environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace sys {
namespace {

// `entries` as environ holds them: an array of C strings ending with NULL.
struct Environ {
  explicit Environ(std::vector<std::string> entries) : strings(std::move(entries)) {
    for (std::string& entry : strings) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

TEST(MergeEnvironment, TheLaterEntryOfANameWinsAndTheRestKeepTheirOrder) {
  struct Case {
    std::string what;
    std::vector<std::string> base, extra, merged;
  } cases[] = {
      {"nothing", {}, {}, {}},
      {"base alone", {"A=1", "B=2"}, {}, {"A=1", "B=2"}},
      {"extra alone", {}, {"A=1", "B=2"}, {"A=1", "B=2"}},
      {"extra replaces, in its own place",
       {"A=1", "B=2", "C=3"},
       {"B=4", "D=5"},
       {"A=1", "C=3", "B=4", "D=5"}},
      {"twice in extra", {"A=1"}, {"X=1", "A=2", "X=2"}, {"A=2", "X=2"}},
      {"twice in base", {"A=1", "B=2", "A=3"}, {}, {"B=2", "A=3"}},
      {"a value holding '='", {"A=x=y", "B=2"}, {"A=z"}, {"B=2", "A=z"}},
      {"an empty value", {"A=", "B=2"}, {"B="}, {"A=", "B="}},
      // Without "=" the whole entry is the name.
      {"an entry without '='", {"ODD", "A=1"}, {"ODD=1"}, {"A=1", "ODD=1"}},
      {"replaced by an entry without '='", {"ODD=1", "A=1"}, {"ODD"}, {"A=1", "ODD"}},
      {"the same entry twice", {"ODD"}, {"ODD"}, {"ODD"}},
      {"names alike but one", {"AB=1", "A=2"}, {"A=3"}, {"AB=1", "A=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Environ base(c.base);
    EXPECT_EQ(MergeEnvironment(base.pointers.data(), c.extra), c.merged);
  }
}

TEST(MergeEnvironment, AHugeEnvironmentCostsLittle) {
  // 30000 entries and as many in extra, every second one replacing one: a merge that compared
  // every entry with every later one takes some 15 seconds here, a linear one some 15 ms.
  constexpr int kEntries = 30000;
  std::vector<std::string> entries, extra;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back("NAME_" + std::to_string(i) + "=base");
    extra.push_back("NAME_" + std::to_string(i % 2 == 0 ? i : kEntries + i) + "=extra");
  }
  Environ base(entries);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> merged = MergeEnvironment(base.pointers.data(), extra);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5));
  ASSERT_EQ(merged.size(), static_cast<size_t>(kEntries + kEntries / 2));
  EXPECT_EQ(merged[0], "NAME_1=base");
  EXPECT_EQ(merged[kEntries / 2 - 1], "NAME_29999=base");
  EXPECT_EQ(merged[kEntries / 2], "NAME_0=extra");
  EXPECT_EQ(merged.back(), "NAME_59999=extra");
}

}  // namespace
}  // namespace sys
