// A Unix-domain socket that takes commands, one per line. Each command is
// answered with its data lines and then "ok" or "error: MESSAGE".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <poll.h>

#include "control_commands.h"
#include "printersim/unique_fd.h"

namespace printersim {

class ControlSocket {
  public:
    // Replaces a stale socket file at `path`; refuses any other kind of file.
    explicit ControlSocket(std::string path);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Adds the descriptors to watch; `handle` then serves what poll() reported.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Returns true when a client asked to quit.
    bool handle(const std::vector<pollfd>& fds, const std::function<CommandResult(const std::string&)>& run);

  private:
    struct Client {
        UniqueFd fd;
        std::string input;
    };
    std::string path_;
    UniqueFd listener_;
    std::vector<Client> clients_;
};

// "ok" / "error: ..." after the data lines, each ending in a newline.
std::string renderResult(const CommandResult& r, const std::string& prefix = "");

} // namespace printersim
