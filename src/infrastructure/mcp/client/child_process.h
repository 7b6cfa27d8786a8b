#ifndef DROV_INFRASTRUCTURE_MCP_CLIENT_CHILD_PROCESS_H_
#define DROV_INFRASTRUCTURE_MCP_CLIENT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace drov::infrastructure::mcp::client {

/// A server program started with its standard streams on pipes, in a
/// process group of its own, with the environment it is given, Drov's
/// directory and every signal at its default action. Drov's pipe ends are
/// close-on-exec, so other children never hold them open.
class ChildProcess {
 public:
  /// Starts `command` (looked up on Drov's PATH) with `arguments` and the
  /// "NAME=value" entries of `environment`. Throws McpClientError when it
  /// cannot be started.
  ChildProcess(const std::string& command, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);

  /// What a server gets of Drov's environment: HOME, LOGNAME, PATH, SHELL,
  /// TERM and USER, as other MCP clients give them (one server's secrets in
  /// Drov's environment are no business of another), then `extra` in order,
  /// a later entry of a name replacing an earlier one.
  static std::vector<std::string> ServerEnvironment(
      const std::vector<std::pair<std::string, std::string>>& extra);
  /// Stops the child if Stop was not called.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Hands the server's input pipe to the caller, who closes it; Stop then
  /// leaves it alone.
  int TakeStdin() {
    const int fd = stdin_fd_;
    stdin_fd_ = -1;
    return fd;
  }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  pid_t pid() const { return pid_; }

  /// Ends the child the gentle way first: its input is closed (if still
  /// held), then after `grace` its group gets SIGTERM, after another `grace`
  /// SIGKILL; then it is reaped. Without `await_end_of_input` SIGTERM comes
  /// at once: a server that does not read its input never sees its end.
  /// Idempotent.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(2), bool await_end_of_input = true);

 private:
  bool WaitForExit(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  bool reaped_ = false;
};

}  // namespace drov::infrastructure::mcp::client

#endif  // DROV_INFRASTRUCTURE_MCP_CLIENT_CHILD_PROCESS_H_
