// The fixture's own checks: a run fails the test by itself when an object
// could not be created and when a message recorder receives more floats than
// it can hold, and a recorder filled exactly to its capacity reads back what
// it received.
#include <gtest/gtest-spi.h>

#include "pd_fixture.h"

namespace {

TEST(Fixture, FailedCreationAndRecorderOverflowFailTheTest) {
    pdtest::Patch p;
    const int four = p.msg("1 \\, 2 \\, 3 \\, 4");
    const int over = p.recorder("over", 3), full = p.recorder("full", 4);
    p.connect(p.loadbang(), 0, four, 0);
    p.connect(four, 0, over, 0);
    p.connect(four, 0, full, 0);
    p.obj("qor_no_such_class 1 2");

    testing::TestPartResultArray failures;
    pdtest::Result r;
    {
        testing::ScopedFakeTestPartResultReporter capture(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        r = pdtest::run(p);
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i) messages.push_back(failures.GetTestPartResult(i).message());
    ASSERT_EQ(messages.size(), 2u) << r.console;
    EXPECT_NE(messages[0].find("objects could not be created"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("qor_no_such_class 1 2"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("the recorder over received 4 values, more than its capacity of 3"),
              std::string::npos)
        << messages[1];
    EXPECT_EQ(r.values("full"), (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace
