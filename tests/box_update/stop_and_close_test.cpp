// How Stop and closing the window during an update end it.
#include <gtest/gtest.h>

#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

TEST(StopDuringAnUpdate, StopsOnlyWhenTheUserSaysYes) {
  for (bool yes : {false, true}) {
    Scene scene;
    ArmMainScript(scene);
    scene.view.confirm = yes;
    scene.runner.while_running = [&] {
      scene.form.But_StopClick();
      scene.form.But_StopClick();  // a second click while stopping asks nothing
    };
    // The arrival runs the script inside this call, so while_running has to be set before it, and
    // the counts below are read once the run is over.
    scene.Device(true, kHidDesc);
    SCOPED_TRACE(yes);
    // Answered no, the script runs on and the second click asks again: two questions, no stop.
    // Answered yes, one question and one stop.
    EXPECT_EQ(scene.runner.stops, yes ? 1 : 0);
    EXPECT_EQ(scene.view.questions.size(), yes ? 1u : 2u);
    EXPECT_EQ(scene.view.questions.front(), box_update::kStopQuestion);
    EXPECT_TRUE(scene.form.Run_Flag) << "the verdict follows at the next removal";
    scene.form.But_StopClick();  // no script: nothing to stop, nothing asked
    EXPECT_EQ(scene.view.questions.size(), yes ? 1u : 2u);
  }
}

TEST(StopDuringAnUpdate, ClosingTheWindowAsksStopsAndClosesAfterTheScript) {
  for (bool yes : {false, true}) {
    Scene scene;
    ArmMainScript(scene);
    scene.view.confirm = yes;
    // Starts true so that the check below also fails if the script never ran and the query was
    // never made.
    bool may_close = true;
    scene.runner.while_running = [&] { may_close = scene.form.FormCloseQuery(); };
    scene.Device(true, kHidDesc);
    SCOPED_TRACE(yes);
    EXPECT_FALSE(may_close) << "never closes under a running script";
    EXPECT_EQ(scene.view.questions.size(), 1u);
    EXPECT_EQ(scene.runner.stops, yes ? 1 : 0);
    // The query is refused during the run even on yes, so the close has to be requested
    // separately, once; on no there is no request.
    EXPECT_EQ(scene.view.close_requests, yes ? 1 : 0);
    EXPECT_TRUE(scene.form.FormCloseQuery()) << "closes without a question once idle";
  }
}

}  // namespace
}  // namespace box_update_test
