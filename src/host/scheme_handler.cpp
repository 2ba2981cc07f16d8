// zolt://app/<path>: the web root, with its content types and each file's content security policy.
#include "app/content_policy.h"
#include "app/settings.h"
#include "app/web_root.h"
#include "host/desktop_host.h"

#include <libsoup/soup.h>

namespace zolt::host {
namespace {

// WebKit does not take over the error, so it is freed here. The request is finished by this call,
// and the caller must return without answering it again.
void finish_with_error(WebKitURISchemeRequest *request, const char *text) {
  GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest *request, gpointer) {
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  // Only the one origin zolt://app is served; any other host of the scheme names nothing.
  if (!uri || g_str_has_prefix(uri, "zolt://app/") == FALSE) {
    finish_with_error(request, "not found");
    return;
  }
  const char *path = webkit_uri_scheme_request_get_path(request);
  // Read once, at the first request that gets this far; a later change of the setting has no
  // effect until the next start.
  static const std::optional<std::string> disk_root = setting("web_root.dir");
  std::optional<WebAsset> asset = disk_root ? find_web_asset_on_disk(*disk_root, path ? path : "/")
                                            : find_web_asset(built_in_web_assets(), path ? path : "/");
  if (!asset) {
    finish_with_error(request, "not found");
    return;
  }
  // The bytes point into this heap string without copying it. It is deleted when the last
  // reference to the bytes goes, which may be after this function returns, as the stream holds one
  // while WebKit reads.
  auto *body = new std::string(std::move(asset->body));
  GBytes *bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string *>(p); }, body);
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  // The policy is chosen by the path of the asset that was found, not by the path requested.
  const std::string policy(content_security_policy_for(asset->path));
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // Makes WebKit keep to the declared type instead of guessing one from the content, so the
  // asset's content_type has to be right.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers, which is why they are missing from the unrefs
  // below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext *context) {
  webkit_web_context_register_uri_scheme(context, "zolt", serve, nullptr, nullptr);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "zolt");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zolt");
}

}  // namespace zolt::host
