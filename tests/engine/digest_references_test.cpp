// The digest references on processors whose reciprocal estimates differ:
// the one the references were taken with, one with a file of its own, and
// one not on record, presented in turn as this machine.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bit_digests.h"

namespace {

constexpr const char* kCommon = "00000000000000aa";   // the references' processor
constexpr const char* kOther = "00000000000000bb";    // has lines of its own
constexpr const char* kUnknown = "00000000000000cc";  // has none

// A common file and one other processor's file: "steady" never follows the
// estimates, "estimated" does (the other processor has its own line).
class DigestReferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vt-digests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "digests.txt").string();
    std::ofstream(path_) << "# estimates " << kCommon << "\nestimated 0 0000000000000001\nsteady 0 0000000000000002\n";
    std::ofstream(ProcessorFile(path_, kOther)) << "estimated 0 0000000000000003\n";
    ::unsetenv("VT_UPDATE_GOLDEN");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(DigestReferencesTest, EachKnownProcessorChecksEveryLineAgainstItsOwnReferences) {
  {
    DigestReferences refs(path_, kCommon);
    refs.Check("estimated", 0, 1);
    refs.Check("steady", 0, 2);
    EXPECT_NONFATAL_FAILURE(refs.Check("estimated", 0, 3), "those the references were taken with");
    EXPECT_TRUE(refs.NotChecked().empty());
  }
  {
    DigestReferences refs(path_, kOther);
    refs.Check("estimated", 0, 3);
    refs.Check("steady", 0, 2);
    EXPECT_NONFATAL_FAILURE(refs.Check("estimated", 0, 1), "(key 00000000000000bb) have references of their own");
    EXPECT_TRUE(refs.NotChecked().empty());
  }
}

TEST_F(DigestReferencesTest, AProcessorNotOnRecordChecksTheOtherLinesAndNamesWhatItLeft) {
  DigestReferences refs(path_, kUnknown);
  refs.Check("estimated", 0, 99);
  refs.Check("steady", 0, 2);
  EXPECT_NONFATAL_FAILURE(refs.Check("steady", 0, 5), "(key 00000000000000cc) are not on record");
  ASSERT_EQ(refs.NotChecked(), std::vector<std::string>{"estimated 0"});
  EXPECT_NE(refs.NotCheckedMessage().find("(estimated 0)"), std::string::npos) << refs.NotCheckedMessage();
  EXPECT_NE(refs.NotCheckedMessage().find("key 00000000000000cc"), std::string::npos);
  EXPECT_NE(refs.NotCheckedMessage().find("VT_UPDATE_GOLDEN=processor"), std::string::npos);
  // A missing line is never answered with advice that would overwrite the
  // common references with this processor's bits.
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    refs.Check("new", 0, 7);
  }
  ASSERT_EQ(results.size(), 1);
  const std::string message = results.GetTestPartResult(0).message();
  EXPECT_EQ(message.find("VT_UPDATE_GOLDEN=1"), std::string::npos) << message;
  EXPECT_NE(message.find("not on record"), std::string::npos) << message;
}

// A processor's own line left stale by a change of the sound ("-") is not
// checked until that processor retakes it; its other lines still are.
TEST_F(DigestReferencesTest, AProcessorsLineNotYetRetakenIsLeftUncheckedNotFailed) {
  std::ofstream(ProcessorFile(path_, kOther)) << "estimated 0 -\n";
  DigestReferences refs(path_, kOther);
  refs.Check("estimated", 0, 42);
  refs.Check("steady", 0, 2);
  EXPECT_NONFATAL_FAILURE(refs.Check("steady", 0, 5), "have references of their own");
  ASSERT_EQ(refs.NotChecked(), std::vector<std::string>{"estimated 0"});
  EXPECT_NE(refs.NotCheckedMessage().find("since the sound last changed"), std::string::npos)
      << refs.NotCheckedMessage();
}

// Retaking the references on a processor with other estimates leaves the
// common lines that follow the estimates as they were.
TEST_F(DigestReferencesTest, RetakingOnAProcessorNotOnRecordKeepsTheCommonEstimatedLines) {
  ::setenv("VT_UPDATE_GOLDEN", "1", 1);
  {
    DigestReferences refs(path_, kUnknown);
    refs.Check("estimated", 0, 9);
    refs.Check("steady", 0, 8);
  }
  ::unsetenv("VT_UPDATE_GOLDEN");
  DigestReferences common(path_, kCommon);
  common.Check("estimated", 0, 1);
  common.Check("steady", 0, 8);
  DigestReferences own(path_, kUnknown);
  own.Check("estimated", 0, 9);
}

}  // namespace
