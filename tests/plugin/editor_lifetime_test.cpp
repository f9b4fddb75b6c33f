// Views opened and closed many times and instances made two at a time:
// under the sanitizers nothing leaks or is touched after it went.
#include "editor_fixture.h"

namespace logictest {
namespace {

using LifetimeTest = EditorLogicTest;

TEST_F(LifetimeTest, ViewOpensAndClosesAHundredTimesWithTicksBetween) {
  Instance& a = Open();
  Instance& b = Open();
  for (int i = 0; i < 100; ++i) {
    Instance& in = i % 2 ? a : b;
    in.CloseView();
    in.Plug().ShowPage(i % 18);
    in.Ed().ShowMessage(i % 2 ? 4 : 7);
    in.OpenView();
    in.Tick(2);
    if (i % 10 == 0) in.Ed().HideOverlay();
  }
  EXPECT_EQ(a.Frame().size(), size_t(1240 * 620));
}

TEST_F(LifetimeTest, InstancesComeAndGoTwoAtATime) {
  for (int round = 0; round < 4; ++round) {
    Instance& a = Open();
    Instance& b = Open();
    a.Plug().SetColourTheme(round);
    b.Plug().ShowPage(round + 1);
    a.Tick();
    b.Tick();
    instances.clear();
  }
}

}  // namespace
}  // namespace logictest
