// Test helpers: a temporary HOME for each test, and small file utilities.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zinth_commons/base64.hpp"

namespace zinth_test {

namespace fs = std::filesystem;

// Points HOME at a fresh folder for the test's lifetime and restores it afterwards.
class TempHome : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) saved_home_ = home;
        std::string pattern = (fs::temp_directory_path() / "zinthctl-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_home_) {
            ::setenv("HOME", saved_home_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        std::error_code ec;
        fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home_, ec);
    }

    fs::path home() const { return home_; }
    fs::path config_dir() const { return home_ / ".zinthctl"; }
    fs::path config_file() const { return config_dir() / "config"; }
    fs::path credentials_dir() const { return config_dir() / "credentials"; }

    // Writes the configuration file (creating its folder).
    void write_config(const std::string& text) const { write_file(config_file(), text); }

    static void write_file(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static unsigned mode_of(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    // Names in a folder, sorted.
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path home_;
    std::optional<std::string> saved_home_;
};

// Runs `body` in a child process (for process-wide settings such as the umask or resource
// limits) and returns its exit status; the body returns 0 for success.
inline int in_child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A user whom permission bits bind: the test's own, or, when the test runs as root (whom they
// do not bind), this one.
inline constexpr uid_t UNPRIVILEGED_USER = 65534;

// Runs `body` as in_child does, as UNPRIVILEGED_USER when the test runs as root.
inline int as_unprivileged_user(const std::function<int()>& body) {
    return in_child([&] {
        if (::geteuid() == 0 &&
            (::setgid(UNPRIVILEGED_USER) != 0 || ::setuid(UNPRIVILEGED_USER) != 0))
            return 99;
        return body();
    });
}

// A stream without a buffer, as standard error is, that keeps each write it is given apart:
// standard error passes each to write(2) on its own, where the writes of two processes
// sharing it can interleave.
class PieceStream : public std::ostream {
  public:
    PieceStream() : std::ostream(nullptr) { rdbuf(&buffer_); }
    const std::vector<std::string>& pieces() const { return buffer_.pieces; }
    std::string str() const {
        std::string text;
        for (const std::string& piece : buffer_.pieces) text += piece;
        return text;
    }

  private:
    struct Pieces : std::streambuf {
        std::vector<std::string> pieces;
        std::streamsize xsputn(const char* bytes, std::streamsize count) override {
            pieces.emplace_back(bytes, static_cast<size_t>(count));
            return count;
        }
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof()))
                pieces.emplace_back(1, traits_type::to_char_type(c));
            return traits_type::not_eof(c);
        }
    };
    Pieces buffer_;
};

// base64url without padding, for building test tokens.
inline std::string base64url(std::string_view bytes) {
    return zinth_commons::base64::encode(bytes, zinth_commons::base64::Alphabet::UrlSafe);
}

}  // namespace zinth_test
