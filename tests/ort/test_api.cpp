// The version rule, and the one table and environment of a process.
#include <gtest/gtest.h>

#include <thread>

#include "ort/ort.h"
#include "support/result_assert.h"

namespace vonta::ort {
namespace {

// Only the text between the first and second dot is judged. It must be a non-empty run of digits
// that ends at a dot or at the end of the string, and its value must be at least 22. Leading zeros
// don't count ("022" passes), and a run too large for any integer type still passes.
TEST(OrtVersion, SecondComponentMustBeADecimalOfAtLeast22) {
    const struct {
        const char* version;
        bool supported;
    } cases[] = {
        {"1.22.0", true},
        {"1.23.2", true},
        {"1.29.0", true},
        {"0.22.0", true},  // the first component is not examined
        {"2.22", true},
        {"1.100.0", true},
        {"1.99999999999999999999999.0", true},  // too large to hold, still at least 22
        {"1.21.1", false},
        {"1.2.0", false},
        {"1.022.0", true},
        {"1", false},
        {"1.", false},
        {"1..22", false},
        {"", false},
        {"1.22rc1", false},
        {"1.-22", false},
        {"1. 22", false},
    };
    for (const auto& c : cases) EXPECT_EQ(version_supported(c.version), c.supported) << c.version;
}

// Both threads race on the first call to api(). Equal pointers show that the table is set up once
// per process. Two later env() calls must likewise return one environment.
TEST(OrtApi, TwoThreadsGetTheSameTableAndEnvironment) {
    Result<const OrtApi*> first = fail("not run");
    Result<const OrtApi*> second = fail("not run");
    std::thread a([&] { first = api(); });
    std::thread b([&] { second = api(); });
    a.join();
    b.join();
    ASSERT_OK(first);
    ASSERT_OK(second);
    EXPECT_EQ(*first, *second);

    auto env_a = env();
    auto env_b = env();
    ASSERT_OK(env_a);
    ASSERT_OK(env_b);
    EXPECT_EQ(*env_a, *env_b);
}

// check() turns a status pointer into a result that carries its error code and message. A null
// status is success, with code ORT_OK and an empty message.
TEST(OrtApi, StatusGivesItsCodeAndMessage) {
    auto table = api();
    ASSERT_OK(table);
    const auto taken = check((*table)->CreateStatus(ORT_NO_SUCHFILE, "gone"));
    EXPECT_FALSE(taken.ok());
    EXPECT_EQ(taken.error_code(), ORT_NO_SUCHFILE);
    EXPECT_EQ(taken.error(), "gone");
    EXPECT_EQ(check((*table)->CreateStatus(ORT_FAIL, "broken")).error(), "broken");
    EXPECT_OK(check(nullptr));
    EXPECT_EQ(check(nullptr).error_code(), ORT_OK);
    EXPECT_EQ(check(nullptr).error(), "");
}

}  // namespace
}  // namespace vonta::ort
