// Runs a cpp-httplib server on 127.0.0.1 (a free port) on a thread of its own.
#pragma once

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace standin {

// Shuts down every connection of this process whose local end is port `port` of IPv4: with
// the listening socket closed, those are the connections the server accepted. Shutting one
// down wakes the worker waiting on it for a next request, which then closes it.
inline void shut_down_connections(int port) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) !=
                0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        sockaddr_in peer{};
        length = sizeof peer;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    ::closedir(fds);
}

class ServerThread {
  public:
    // Binds at once; the port is 0 when binding failed.
    explicit ServerThread(httplib::Server& server)
        : server_(server), port_(server.is_valid() ? server.bind_to_any_port("127.0.0.1") : -1) {}
    ~ServerThread() { stop(); }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    int port() const { return port_ > 0 ? port_ : 0; }

    // Serves on this thread until stop() is called from another.
    void serve() { server_.listen_after_bind(); }

    // Serves on a background thread. The socket is bound already, so connections queue until
    // the loop runs; waiting for it keeps stop() from racing the start of the loop.
    void start() {
        if (port() == 0) return;
        thread_ = std::thread([this] { serve(); });
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Returns at once: beside the listening socket, the connections still open close too. A
    // client that keeps its connection alive would otherwise hold the server for the library's
    // keep-alive time (5 s) after its last request.
    void stop() {
        server_.stop();
        if (port() != 0) shut_down_connections(port());
        if (thread_.joinable()) thread_.join();
    }

  private:
    httplib::Server& server_;
    int port_;
    std::thread thread_;
};

}  // namespace standin
