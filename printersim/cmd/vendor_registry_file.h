// The registry file that lists a vendor-USB printer under SERIALCOMM, as the
// vendor's driver does on Windows: a program of the Linux build started with
// WINSIM_REGISTRY=FILE finds the printer by serial number.
#pragma once

#include <string>

#include "options.h"

namespace printersim {

// A file this program made, removed again when its owner goes.
class OwnedFile {
  public:
    OwnedFile() = default;
    explicit OwnedFile(std::string path) : path_(std::move(path)) {}
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes link.registryFile whole (through a temporary file renamed into
// place); throws std::runtime_error when it cannot.
OwnedFile writeVendorRegistryFile(const SocketLinkConfig& link);

} // namespace printersim
