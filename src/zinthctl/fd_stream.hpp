// An output stream over a file descriptor that keeps the first write error, so that a failed
// write to standard output can be reported instead of being lost.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace zinthctl {

class FdStreamBuf : public std::streambuf {
  public:
    explicit FdStreamBuf(int fd);
    ~FdStreamBuf() override;

    // The error number of the first failed write, or 0.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

  private:
    bool drain();

    int fd_;
    int error_ = 0;
    std::array<char, 4096> buffer_{};
};

class FdOStream : public std::ostream {
  public:
    explicit FdOStream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }

    // Flushes and yields the error number of the first failed write, or 0.
    int finish() {
        flush();
        return buf_.error();
    }

  private:
    FdStreamBuf buf_;
};

}  // namespace zinthctl
