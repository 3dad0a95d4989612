/*
 * Wraps dlopen, dlsym and dlclose around one owned handle; a null handle means there is nothing to
 * close and no symbol to find.
 */
#include "zinth_commons/dynamic_library.hpp"

#include <dlfcn.h>

#include <utility>

namespace zinth_commons {

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return std::unexpected(std::string(why != nullptr ? why : "unknown error"));
    }
    return DynamicLibrary(handle);
}

// Clearing the source leaves a single owner, so a moved library is not closed twice.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::address_of(const char* symbol) const {
    return handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
}

}  // namespace zinth_commons
