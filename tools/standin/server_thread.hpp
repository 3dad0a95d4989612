// Runs a cpp-httplib server on 127.0.0.1 (a free port) on a thread of its own.
#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace standin {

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

    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

  private:
    httplib::Server& server_;
    int port_;
    std::thread thread_;
};

}  // namespace standin
