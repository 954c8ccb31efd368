// The real program, started without a display: start-up cannot build the
// shell and must say so on standard error with exit status 101.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/result_assert.h"

namespace {

TEST(StartUp, WithoutADisplayTheProgramEndsWith101AndSaysWhy) {
    const std::string program = std::string(VONTA_BINARY_DIR) + "/vonta-desktop";
    auto run = vonta::platform::run_process(
        "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "WEBKIT_INSPECTOR_SERVER", program});
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 101);
    EXPECT_NE(run->standard_error.find("error while running the application: cannot open the display"),
              std::string::npos)
        << run->standard_error;
    EXPECT_EQ(run->standard_output, "");
}

}  // namespace
