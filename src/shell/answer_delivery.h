// Every answer to the page's calls reaches the page through here, over the
// command scheme's response or as scripts run in the page, and in one order:
// the order in which the answers were given. The back end supplies the two
// things that need the web view (finishing a request, running a script) and
// the way onto the window's thread; the rules are all here.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/json_text.h"
#include "shell/plugin.h"

namespace vonta::shell {

// An answer over the command scheme whose JSON text is at least this long,
// or that has a string at least this long, reaches the page as scripts, and
// the response says so with this status instead of "ok" or "error": WebKit
// carries a scheme's body to the page in pieces of 8 KiB, which for the tens
// of megabytes of a recording costs several times what scripts do.
inline constexpr std::size_t kScriptAnswerBytes = std::size_t{1} << 20;
inline constexpr std::string_view kAnswerByScript = "script";

// Scripts carry at most about this much of an answer each, run one after
// the other: the page then draws between them instead of standing still
// while one script of megabytes is read.
inline constexpr std::size_t kSettlePieceBytes = std::size_t{1} << 19;

// How many scripts are on their way to the page at once. The web view runs
// them in the order sent; with the next one already on its way, the page
// reads a piece while this side hands over the one after it, and with no
// more than that queued, the page still draws between two pieces.
inline constexpr int kScriptsOnTheirWay = 2;

// The two ids that the page gave a call (valid callback ids).
struct CallIds {
    std::string ok;
    std::string error;
};

// The command scheme's response to a call.
struct SchemeResponse {
    bool ok = false;
    std::string status;  // for kStatusHeader: "ok", "error" or kAnswerByScript
    std::string after;   // for kAfterHeader; empty when no answer came before
    std::string body;    // the answer's JSON text; empty when it comes by script
};

class AnswerDelivery {
public:
    using Task = std::function<void()>;
    // Runs a task later on the window's thread, tasks in the order posted;
    // may be called from any thread.
    using Post = std::function<void(Task)>;
    // Runs a script in the page, on the window's thread; `done` runs there
    // too, once the script has run or failed.
    using RunScript = std::function<void(const std::string& script, Task done)>;
    // Finishes the command scheme's request of a call, on the window's thread.
    using Respond = std::function<void(SchemeResponse)>;

    AnswerDelivery(Post post, RunScript run_script);

    // The reply of a call over the command scheme, and of one over the
    // message channel (always answered by script). Either may be called on
    // any thread, once: the answer's JSON text is written there, so that a
    // command's answer of megabytes is written on the queue's worker, and
    // the answer goes on in the order of the calls to the replies.
    Reply scheme_reply(CallIds ids, Respond respond) const;
    Reply channel_reply(CallIds ids) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// An answer's JSON text, each string of kScriptAnswerBytes or more apart in
// pieces of kSettlePieceBytes: the page then reads only the rest as JSON and
// puts the strings back in place, instead of joining and reading tens of
// megabytes of JSON text again.
bridge::SplitJsonText answer_text(const nlohmann::json& value);

// True when the answer goes to the page as scripts rather than as the body
// of the command scheme's response.
bool settles_by_script(const bridge::SplitJsonText& answer);

// The scripts, to run in order, that settle the page's call by one of its
// ids with an answer's text; `after` is the ok id of the call whose answer
// came just before, or empty.
std::vector<std::string> settle_scripts(std::string_view id, std::string_view after, bridge::SplitJsonText answer);

}  // namespace vonta::shell
