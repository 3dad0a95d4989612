// Streams over a file descriptor that keep the first error of the descriptor, so that a failed
// write to standard output can be reported instead of being lost, and a failed read of
// standard input is told apart from its end.
#pragma once

#include <array>
#include <ios>
#include <istream>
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

class FdInStreamBuf : public std::streambuf {
  public:
    explicit FdInStreamBuf(int fd) : fd_(fd) {}

    // The error number of the first failed read, or 0. The end of the input is no error.
    int error() const { return error_; }

  protected:
    int_type underflow() override;

  private:
    int fd_;
    int error_ = 0;
    std::array<char, 4096> buffer_{};
};

class FdIStream : public std::istream {
  public:
    explicit FdIStream(int fd) : std::istream(nullptr), buf_(fd) { rdbuf(&buf_); }

  private:
    FdInStreamBuf buf_;
};

// The error number of the first failed read or write of a stream over a descriptor. Any other
// stream that went bad yields EIO; one that did not, 0.
int stream_error(const std::ios& stream);

}  // namespace zinthctl
