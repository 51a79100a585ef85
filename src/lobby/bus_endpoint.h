#pragma once
// Our end of the local message bus: the "window" other programs find by its title and post
// lines to, and the posting side for reaching another window.

#include <functional>
#include <string>
#include <vector>

#include "wire/lobby_bus.h"

namespace lobby {

class BusEndpoint {
  public:
    using Handler = std::function<void(const tg::wire::BusMessage&)>;

    BusEndpoint() = default;
    ~BusEndpoint();
    BusEndpoint(const BusEndpoint&) = delete;
    BusEndpoint& operator=(const BusEndpoint&) = delete;

    // Starts listening under the title. False (with the reason) when the bus directory cannot
    // be made private, or when a live window already holds the title.
    bool Listen(const std::string& title, std::string& whyNot);

    // The descriptors to poll for reading: the listener and every open connection.
    std::vector<int> PollFds() const;
    // Services a descriptor poll reported readable; complete lines go to the handler.
    void Service(int fd, const Handler& onMessage);

    const std::string& Path() const { return path_; }

  private:
    struct Connection {
        int Fd;
        std::string Pending;
        bool Overlong = false;  // a line past the limit is dropped up to its newline
    };
    void Accept();
    void Read(Connection& c, const Handler& onMessage);
    void Drop(int fd);

    int listener_ = -1;
    std::string path_;
    std::vector<Connection> connections_;
};

// Posts lines to the window with that title; false (with the reason) when no window holds the
// title. Each line is sent as given plus a newline.
bool PostToWindow(const std::string& title, const std::vector<std::string>& lines,
                  std::string& whyNot);

}  // namespace lobby
