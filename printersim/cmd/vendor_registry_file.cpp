/*
 * Writes the registry file that maps the vendor-USB instance path to the COM port. The path is
 * built from the vendor ID, product 0x0002 and the serial number. OwnedFile deletes the file it
 * holds when it is destroyed or move-assigned over.
 */
#include "vendor_registry_file.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "printersim/winsim_usb_vendor_link.h"

namespace printersim {

namespace {

// A registry file's string: backslashes and quotes escaped.
std::string quoted(const std::u16string& text) {
    std::string out = "\"";
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"')
            out += '\\';
        out += static_cast<char>(c); // the names are ASCII (checked by the options)
    }
    return out + "\"";
}

} // namespace

OwnedFile::~OwnedFile() {
    if (!path_.empty())
        std::remove(path_.c_str());
}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
        // The file held before the assignment is removed first, because an OwnedFile holds one
        // path at a time.
        if (!path_.empty())
            std::remove(path_.c_str());
        path_ = std::move(other.path_);
        // Cleared so that the moved-from object's destructor leaves the file alone.
        other.path_.clear();
    }
    return *this;
}

OwnedFile writeVendorRegistryFile(const SocketLinkConfig& link) {
    // Each char is widened to one char16_t, which keeps ASCII text unchanged.
    const std::u16string serial(link.serialNumber.begin(), link.serialNumber.end());
    const std::u16string port(link.comPort.begin(), link.comPort.end());
    // Product 0002, the first the library tries for a serial number.
    const std::u16string instance = usbVendorInstancePath(WIRELANE_USB_VENDOR_ID, 0x0002, serial);
    const std::string tmp = link.registryFile + ".tmp";
    {
        std::ofstream f(tmp);
        f << "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
          << quoted(instance) << "=" << quoted(port) << "\n";
        if (!f)
            throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), link.registryFile.c_str()) != 0) {
        // On failure the temporary file is removed so that it is not left behind.
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot write " + link.registryFile);
    }
    return OwnedFile(link.registryFile);
}

} // namespace printersim
