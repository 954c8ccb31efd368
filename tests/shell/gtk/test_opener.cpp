// The router with the back end's plug-ins: what they answer before anything
// of the toolkit is touched.
#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/gtk_plugins.h"
#include "shell/real_router.h"

using namespace vonta;
using namespace vonta::shell;
using vonta::shell::test_support::Answer;

namespace {

// The plug-ins in the order the shell adds them.
class GtkRouter : public vonta::shell::test_support::RealRouter {
protected:
    std::vector<std::unique_ptr<Plugin>> plugins() override {
        std::vector<std::unique_ptr<Plugin>> list;
        list.push_back(opener_plugin());
        list.push_back(fs_plugin());
        list.push_back(dialog_plugin());
        for (auto& p : core_plugins(window_plugin())) list.push_back(std::move(p));
        return list;
    }
};

TEST_F(GtkRouter, TheOpenerOpensOnlyAddressesOfItsScope) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "HTTP://example.com",
                            "vonta://localhost/index.html", ""}) {
        Answer answer = call("plugin:opener|open_url", nlohmann::json{{"url", url}}.dump());
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_EQ(answer.value, std::string("Not allowed to open url ") + url);
    }
    Answer no_url = call("plugin:opener|open_url", "{}");
    EXPECT_EQ(no_url.value, "invalid args `url` for command `plugin:opener|open_url`: command "
                            "plugin:opener|open_url missing required key url");
}

}  // namespace
