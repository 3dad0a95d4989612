/*
 * Moves bytes between fixed buffers and a descriptor. Output gathers until the buffer is full,
 * flushed or destroyed, and drain writes it; underflow refills the input. The first error number
 * is kept and stops further system calls on that buffer.
 */
#include "zinthctl/fd_stream.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zinthctl {

FdStreamBuf::FdStreamBuf(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdStreamBuf::~FdStreamBuf() {
    drain();
}

bool FdStreamBuf::drain() {
    const char* data = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    // Resets the put area first, while `data` and `left` still cover the old bytes; after a
    // failure the unsent ones are dropped, not retried.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    while (left > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        // A write may take only part: 1000 of 4096 bytes leaves 3096 for the next round.
        data += written;
        left -= static_cast<size_t>(written);
    }
    return error_ == 0;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

std::streamsize FdStreamBuf::xsputn(const char* data, std::streamsize size) {
    std::streamsize done = 0;
    while (done < size) {
        // With an empty buffer, 5000 bytes go in as 4096, a drain, then 904 that stay buffered.
        if (pptr() == epptr() && !drain()) break;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize chunk = std::min(room, size - done);
        std::memcpy(pptr(), data + done, static_cast<size_t>(chunk));
        pbump(static_cast<int>(chunk));
        done += chunk;
    }
    return done;
}

int FdStreamBuf::sync() {
    return drain() ? 0 : -1;
}

FdInStreamBuf::int_type FdInStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (error_ == 0) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        // End of input leaves error_ at 0, so a later call reads again.
        if (got == 0) break;
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(*gptr());
    }
    return traits_type::eof();
}

int stream_error(const std::ios& stream) {
    int error = 0;
    // Goes by the buffer's type, so a plain std::istream reference works too.
    if (const auto* in = dynamic_cast<const FdInStreamBuf*>(stream.rdbuf())) error = in->error();
    if (const auto* out = dynamic_cast<const FdStreamBuf*>(stream.rdbuf())) error = out->error();
    if (error == 0 && stream.bad()) error = EIO;
    return error;
}

}  // namespace zinthctl
