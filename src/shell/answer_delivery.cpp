#include "shell/answer_delivery.h"

#include <deque>
#include <utility>

#include "common/unicode.h"

namespace vonta::shell {
namespace {

// The text as the inside of a double-quoted JavaScript string.
void append_string_literal_body(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line inside a string literal.
            out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            out.push_back(c);
        }
    }
}

std::string string_literal(std::string_view text) {
    std::string out = "\"";
    append_string_literal_body(out, text);
    out.push_back('"');
    return out;
}

// The call whose answer came before, as the page's script names it.
std::string after_literal(std::string_view after) { return after.empty() ? "null" : string_literal(after); }

const std::string kAddPiece = "window.__vontaPiece && window.__vontaPiece(";
const std::string kAnswer = "window.__vontaAnswer && window.__vontaAnswer(";

// A large JSON text in pieces, each inside a string literal, then the
// answer that joins and reads them.
std::vector<std::string> json_text_scripts(const std::string& id, const std::string& after, std::string_view text) {
    std::vector<std::string> scripts;
    const std::string add = kAddPiece + id + ", \"";
    for (std::size_t at = 0; at < text.size();) {
        // Cut between characters, so that each piece reads as what it is
        // within the whole.
        const std::size_t end = unicode::piece_end(text, at, kSettlePieceBytes);
        std::string script = add;
        script.reserve(add.size() + (end - at) + 8);
        append_string_literal_body(script, text.substr(at, end - at));
        script.append("\");");
        scripts.push_back(std::move(script));
        at = end;
    }
    scripts.push_back(kAnswer + id + ", " + after + ", null);");
    return scripts;
}

// The long strings' pieces, then the answer with the rest of the text and
// the places where the strings go.
std::vector<std::string> long_string_scripts(const std::string& id, const std::string& after,
                                             bridge::SplitJsonText& answer) {
    std::vector<std::string> scripts;
    // Each piece is the JSON text of a string, and so a string literal as it
    // stands.
    const std::string add = kAddPiece + id + ", ";
    std::string places = "[";
    for (bridge::SplitJsonText::LongString& long_string : answer.long_strings) {
        if (places.size() > 1) places.push_back(',');
        places.append("[").append(long_string.path).append(",").append(std::to_string(long_string.pieces.size()));
        places.append("]");
        for (std::string& piece : long_string.pieces) {
            std::string script;
            script.reserve(add.size() + piece.size() + 2);
            script.append(add).append(piece).append(");");
            scripts.push_back(std::move(script));
            std::string().swap(piece);
        }
    }
    places.push_back(']');
    std::string settle = kAnswer + id + ", " + after + ", \"";
    append_string_literal_body(settle, answer.text);
    settle.append("\", ").append(places).append(");");
    scripts.push_back(std::move(settle));
    return scripts;
}

}  // namespace

bridge::SplitJsonText answer_text(const nlohmann::json& value) {
    return bridge::to_split_json_text(value, kScriptAnswerBytes, kSettlePieceBytes);
}

bool settles_by_script(const bridge::SplitJsonText& answer) {
    return !answer.long_strings.empty() || answer.text.size() >= kScriptAnswerBytes;
}

std::vector<std::string> settle_scripts(std::string_view id, std::string_view after, bridge::SplitJsonText answer) {
    const std::string id_literal = string_literal(id);
    const std::string after_text = after_literal(after);
    if (!answer.long_strings.empty()) return long_string_scripts(id_literal, after_text, answer);
    if (answer.text.size() >= kSettlePieceBytes) return json_text_scripts(id_literal, after_text, answer.text);
    // The text goes in as a string for JSON.parse, which reads it as JSON
    // does: as an object literal, a key "__proto__" would set the prototype.
    std::string script = kAnswer + id_literal + ", " + after_text + ", \"";
    script.reserve(script.size() + answer.text.size() + 8);
    append_string_literal_body(script, answer.text);
    script.append("\");");
    return {std::move(script)};
}

// What the replies share. Everything but `post` and `run_script` is touched
// on the window's thread only.
struct AnswerDelivery::State : std::enable_shared_from_this<State> {
    Post post;
    RunScript run_script;
    std::string last_call;  // the ok id of the call answered last
    std::deque<std::string> scripts;
    int on_their_way = 0;
    bool sending = false;

    // Hands an answer on, after every answer that came before it. Without
    // `respond` it goes by script.
    void deliver(const CallIds& ids, bool ok, bridge::SplitJsonText answer, const Respond* respond) {
        std::string after = std::exchange(last_call, ids.ok);
        if (respond != nullptr && !settles_by_script(answer)) {
            (*respond)(SchemeResponse{ok, ok ? "ok" : "error", std::move(after), std::move(answer.text)});
            return;
        }
        for (std::string& script : settle_scripts(ok ? ids.ok : ids.error, after, std::move(answer)))
            scripts.push_back(std::move(script));
        // The scripts go out first; the page waits for them either way.
        send_scripts();
        if (respond != nullptr) (*respond)(SchemeResponse{ok, std::string(kAnswerByScript), std::move(after), {}});
    }

    // Sends scripts while fewer than kScriptsOnTheirWay are on their way;
    // each that finishes sends the next. A `done` that runs within
    // run_script comes back to the loop here rather than into a call of its
    // own.
    void send_scripts() {
        if (sending) return;
        sending = true;
        while (on_their_way < kScriptsOnTheirWay && !scripts.empty()) {
            const std::string script = std::move(scripts.front());
            scripts.pop_front();
            ++on_their_way;
            run_script(script, [self = shared_from_this()] {
                --self->on_their_way;
                self->send_scripts();
            });
        }
        sending = false;
    }
};

AnswerDelivery::AnswerDelivery(Post post, RunScript run_script) : state_(std::make_shared<State>()) {
    state_->post = std::move(post);
    state_->run_script = std::move(run_script);
}

Reply AnswerDelivery::scheme_reply(CallIds ids, Respond respond) const {
    return [state = state_, ids = std::move(ids), respond = std::move(respond)](bool ok, const nlohmann::json& value) {
        state->post([state, ids, respond, ok, answer = answer_text(value)]() mutable {
            state->deliver(ids, ok, std::move(answer), &respond);
        });
    };
}

Reply AnswerDelivery::channel_reply(CallIds ids) const {
    return [state = state_, ids = std::move(ids)](bool ok, const nlohmann::json& value) {
        state->post([state, ids, ok, answer = answer_text(value)]() mutable {
            state->deliver(ids, ok, std::move(answer), nullptr);
        });
    };
}

}  // namespace vonta::shell
