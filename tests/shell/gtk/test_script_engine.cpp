// JavaScriptCore beside our code in one program: its virtual machines start
// and end cleanly there. Under the sanitizers this fails when the program
// lends JavaScriptCore its own instrumented copies of libstdc++'s inline
// functions, which JavaScriptCore, built without RTTI, cannot pass.
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(ScriptEngine, VirtualMachinesEndCleanlyBesideOurOwnSharedPointers) {
    // This program's own copies of the shared pointers' release, the last
    // of which runs with a weak reference still held.
    auto shared = std::make_shared<std::string>("ours");
    const std::weak_ptr<std::string> weak = shared;
    shared.reset();
    EXPECT_TRUE(weak.expired());

    for (int run = 0; run < 3; ++run) {
        JSCVirtualMachine* machine = jsc_virtual_machine_new();
        JSCContext* context = jsc_context_new_with_virtual_machine(machine);
        JSCValue* value = jsc_context_evaluate(context, "[1, 2, 3].map((x) => x * 2).join(',')", -1);
        char* text = jsc_value_to_string(value);
        EXPECT_STREQ(text, "2,4,6");
        g_free(text);
        g_object_unref(value);
        g_object_unref(context);
        g_object_unref(machine);
    }
}

}  // namespace
