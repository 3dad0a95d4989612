// An output stream that takes everything and keeps nothing: where a silent session's notes
// and a completion's unwanted output go.
#pragma once

#include <ostream>
#include <streambuf>

namespace zinthctl {

class NullStream : public std::ostream {
  public:
    NullStream() : std::ostream(&buffer_) {}

  private:
    class NullBuffer : public std::streambuf {
      protected:
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    NullBuffer buffer_;
};

}  // namespace zinthctl
