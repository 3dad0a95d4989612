// A shared library opened at run time, for the libraries the program maps only when a command
// needs them (libcurl, libcrypto): start-up then costs nothing for commands that do not.
#pragma once

#include <expected>
#include <string>

namespace zinth_commons {

class DynamicLibrary {
  public:
    // Opens `name` with every symbol bound at once and kept local; the loader's message when
    // it cannot.
    static std::expected<DynamicLibrary, std::string> open(const char* name);

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&&) = delete;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    // Closes the library unless keep_loaded() was called.
    ~DynamicLibrary();

    // Looks up `symbol` into `function`; false when the library lacks it.
    template <class Function>
    bool bind(const char* symbol, Function& function) const {
        function = reinterpret_cast<Function>(address_of(symbol));
        return function != nullptr;
    }

    // Leaves the library mapped for the rest of the process, so that bound functions stay
    // callable after this value goes.
    void keep_loaded() { handle_ = nullptr; }

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* address_of(const char* symbol) const;

    void* handle_ = nullptr;
};

}  // namespace zinth_commons
