#ifndef DROV_INFRASTRUCTURE_MCP_OAUTH_OAUTH_CALLBACK_LISTENER_H_
#define DROV_INFRASTRUCTURE_MCP_OAUTH_OAUTH_CALLBACK_LISTENER_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace drov::infrastructure::mcp::oauth {

/// The parameters of an authorization server's redirect; all absent when no
/// callback arrived (time-out, cancellation, listener failure).
struct OAuthCallbackResult {
  std::optional<std::string> code;
  std::optional<std::string> error;
  std::optional<std::string> state;
  /// The "error_description" that may come with an error, for the message.
  std::optional<std::string> error_description;
  friend bool operator==(const OAuthCallbackResult&, const OAuthCallbackResult&) = default;
};

/// A one-shot HTTP listener on 127.0.0.1 that receives the browser's
/// redirect at "/callback" (or below it), answers it with a short page and
/// hands its code, error and state to the sign-in. The port is chosen and
/// held from construction on, so no other process can take it before the
/// redirect URI is published. Only the first callback is delivered and
/// answered with the page; later requests and other paths get 404.
///
/// A small socket server of its own rather than a library: the sign-in is
/// rare, and a linked HTTP server library would be loaded by every start of
/// the program.
class OAuthCallbackListener {
 public:
  /// Binds 127.0.0.1 at a port the system chooses. Throws std::system_error.
  OAuthCallbackListener();
  /// Binds 127.0.0.1 at `preferred_port` (the port a client was registered
  /// with) when it is free, else at a port the system chooses.
  explicit OAuthCallbackListener(int preferred_port);
  ~OAuthCallbackListener();
  OAuthCallbackListener(const OAuthCallbackListener&) = delete;
  OAuthCallbackListener& operator=(const OAuthCallbackListener&) = delete;

  /// Starts answering requests (again, on the same port, after Stop). Does
  /// nothing when started. Throws std::system_error when the port cannot be
  /// bound again.
  void Start();

  /// "http://127.0.0.1:<port>/callback". Throws common::InvalidOperationError
  /// before Start.
  std::string GetRedirectUri() const;

  /// The first callback's parameters, waiting up to `timeout` for it. On
  /// time-out or when `stop` is triggered the listener is stopped and the
  /// result is empty. Throws common::InvalidOperationError("Listener not
  /// started.") when not started.
  OAuthCallbackResult WaitForCallback(std::chrono::milliseconds timeout, std::stop_token stop);

  /// The first callback's parameters when it has arrived, without waiting
  /// or stopping: for a caller that watches other input as well.
  std::optional<OAuthCallbackResult> Arrived();

  /// Closes the socket; may be called any number of times.
  void Stop();

  int port() const { return port_; }

  /// Reads "code", "error", "state" and "error_description" (names ignoring ASCII case, the last
  /// occurrence winning) from a query without its "?": parts split at "&",
  /// parts without "=" skipped, names and values percent-decoded as UTF-8,
  /// "+" kept as a plus sign.
  static OAuthCallbackResult ParseQueryString(std::string_view query);

  /// The page answered to a callback: "Authorization complete" when it
  /// carries a code and no error, else "Authorization failed".
  static std::string CallbackPage(const OAuthCallbackResult& result);

 private:
  void Bind();
  void Serve(int listen_fd, int wake_fd);
  void Answer(int client_fd);

  int port_ = 0;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  bool started_ = false;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable_any arrived_;
  std::optional<OAuthCallbackResult> result_;
};

}  // namespace drov::infrastructure::mcp::oauth

#endif  // DROV_INFRASTRUCTURE_MCP_OAUTH_OAUTH_CALLBACK_LISTENER_H_
