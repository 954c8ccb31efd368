// The two schemes of the web context: the page's files at the local origin,
// and the command scheme that carries the page's calls.
#include <libsoup/soup.h>

#include <utility>
#include <vector>

#include "shell/gtk/shell_state.h"
#include "shell/ipc.h"
#include "shell/page_files.h"

namespace vonta::shell {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends one complete response with the given status, body and extra headers. The body moves into a
// heap string that the GBytes frees when its last reference drops, so the stream can outlive this
// call without a copy.
void finish(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& content_type,
            std::string body, const Headers& headers) {
    // The stream reads the text in place: an answer can be megabytes.
    const auto size = body.size();
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // The content type set above does not show to `fetch` as a header.
    SoupMessageHeaders* http = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(http, "Content-Type", content_type.c_str());
    // Extra headers are appended after Content-Type. A repeated name adds a second header rather
    // than replacing the first.
    for (const auto& [name, value] : headers) soup_message_headers_append(http, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, http);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's references are dropped here; the finished request keeps what it needs.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Any failure to map the URI to an asset becomes a 404, with the error text as its body.
void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    Result<PageAnswer> answer = answer_page_request(state->context.assets, webkit_uri_scheme_request_get_uri(request));
    if (!answer) {
        finish(request, 404, "Not Found", "text/plain", answer.error(), {});
        return;
    }
    finish(request, 200, "OK", answer->content_type, answer->bytes, {});
}

// Reads in 64 KiB chunks, and a short read means the end. For example, a 100 KiB body reads 65536
// bytes, then 36864, and stops. A read error also stops quietly, returning whatever was read so
// far.
std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    char chunk[65536];
    while (true) {
        gsize got = 0;
        if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &got, nullptr, nullptr) || got == 0) break;
        body.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    g_object_unref(stream);
    return body;
}

// Copies the method, URI and headers; a null method becomes the empty string.
SchemeRequest scheme_request(WebKitURISchemeRequest* request) {
    SchemeRequest result;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    result.method = method ? method : "";
    result.uri = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer out) {
                static_cast<SchemeRequest*>(out)->headers.emplace(name, value);
            },
            &result);
    }
    // Read, if at all, while serve_command runs and holds the request.
    result.read_body = [request] { return read_body(request); };
    return result;
}

// Cross-origin headers for the page's origin only.
Headers cors_headers() {
    // Exposing the status and after headers lets the page's fetch read them. Vary marks the answer
    // as depending on the request's origin.
    return {{"Access-Control-Allow-Origin", std::string(kPageOrigin)},
            {"Access-Control-Expose-Headers", std::string(kStatusHeader) + ", " + std::string(kAfterHeader)},
            {"Vary", "Origin"}};
}

// A request from any web view other than the shell's own is refused before its headers or body are
// looked at.
void serve_command(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    const CheckedRequest checked = [&] {
        if (webkit_uri_scheme_request_get_web_view(request) != state->web_view) {
            CheckedRequest refused;
            refused.reason = "call from an unknown web view";
            return refused;
        }
        return check_scheme_request(scheme_request(request), state->launch_key);
    }();

    // The preflight allows POST and OPTIONS plus the bridge's custom headers, and answers 204 with
    // an empty body.
    if (checked.kind == CheckedRequest::Kind::Preflight) {
        Headers headers = cors_headers();
        headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
        headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, " + std::string(kCallbackHeader) + ", " +
                                                                 std::string(kErrorHeader) + ", " +
                                                                 std::string(kKeyHeader));
        finish(request, 204, "No Content", "text/plain", "", headers);
        return;
    }
    // The refusal reason becomes the 403 body, with the CORS headers attached so the page can read
    // it.
    if (checked.kind == CheckedRequest::Kind::Refused) {
        finish(request, 403, "Forbidden", "text/plain", checked.reason, cors_headers());
        return;
    }

    // Kept until the answer comes, which may be after this handler returns.
    g_object_ref(request);
    // Must run exactly once per accepted request: it ends the request and drops the reference
    // taken above. The ok flag chooses 200 or 400, and the call's status travels in a header.
    auto respond = [request](SchemeResponse response) {
        Headers headers = cors_headers();
        headers.emplace_back(std::string(kStatusHeader), std::move(response.status));
        if (!response.after.empty()) headers.emplace_back(std::string(kAfterHeader), std::move(response.after));
        finish(request, response.ok ? 200 : 400, response.ok ? "OK" : "Bad Request", "application/json",
               std::move(response.body), headers);
        g_object_unref(request);
    };
    // The caller is labelled with the window's label, or the empty string when there is no window
    // config.
    CallSource source{state->window_config ? state->window_config->label : std::string(), config::CallOrigin::Local};
    route_call(state->router, source, checked.call.command, checked.call.body,
               state->answers->scheme_reply({checked.call.callback, checked.call.error_callback}, respond));
}

}  // namespace

// Both schemes are marked secure and CORS-enabled before their handlers are registered. The state
// pointer is passed with no destroy function, so the ShellState must outlive the web context.
void register_schemes(ShellState& state) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.web_context);
    for (std::string_view scheme : {kPageScheme, kCommandScheme}) {
        const std::string name(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    webkit_web_context_register_uri_scheme(state.web_context, std::string(kPageScheme).c_str(), serve_page, &state,
                                           nullptr);
    webkit_web_context_register_uri_scheme(state.web_context, std::string(kCommandScheme).c_str(), serve_command,
                                           &state, nullptr);
}

}  // namespace vonta::shell
