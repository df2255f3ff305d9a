// Printer drivers: AddPrinterDriverW, EnumPrinterDriversW (level 3) and
// DeletePrinterDriverW. Drivers are records only; no file is looked at.
#include "record_packer.h"
#include "spooler.h"

#include <algorithm>

using namespace winsim::spool;

namespace {

// The only environment AddPrinterDriverW accepts, and the one used when a caller names none.
const char16_t kThisEnvironment[] = u"Windows NT x86";

// A null or empty server name means this machine; any other name, whatever it is, fails with
// ERROR_INVALID_NAME.
bool thisMachine(LPCWSTR server) {
    if (server == nullptr || server[0] == 0)
        return true;
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

// The caller's environment, or this machine's when none is named.
std::u16string environmentOf(LPCWSTR environment) {
    return environment != nullptr && environment[0] != 0 ? std::u16string(environment) : kThisEnvironment;
}

// A list of zero-terminated names ending in an empty one, without that end.
std::u16string fileList(LPCWSTR files) {
    // For u"a.dll\0b.dll\0\0" the result holds "a.dll\0b.dll\0": each name keeps its own zero and
    // the closing empty name is dropped. Both a null pointer and an immediately empty list give an
    // empty string.
    std::u16string list;
    if (files == nullptr)
        return list;
    while (*files != 0) {
        const std::u16string name = files;
        list += name;
        list += u'\0';
        // Skips the name and its terminating zero, to land on the next name or the closing empty
        // one.
        files += name.size() + 1;
    }
    return list;
}

} // namespace

extern "C" BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    if (!thisMachine(pName))
        return FALSE;
    if (Level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo);
    // Name, driver path, data file and config file are required; help file, dependent files,
    // monitor and default datatype may be null.
    if (info == nullptr || info->pName == nullptr || info->pName[0] == 0 || info->pDriverPath == nullptr ||
        info->pDataFile == nullptr || info->pConfigFile == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Driver driver;
    driver.version = info->cVersion;
    driver.name = info->pName;
    driver.environment = environmentOf(info->pEnvironment);
    // The environment is resolved before the check, so a null or empty one passes as this
    // machine's.
    if (!sameName(driver.environment, kThisEnvironment)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    driver.driverPath = info->pDriverPath;
    driver.dataFile = info->pDataFile;
    driver.configFile = info->pConfigFile;
    driver.helpFile = optionalText(info->pHelpFile);
    driver.dependentFiles = fileList(info->pDependentFiles);
    driver.monitorName = optionalText(info->pMonitorName);
    driver.defaultDataType = optionalText(info->pDefaultDataType);
    // Every caller string is copied into driver before the lock is taken.
    std::lock_guard<std::mutex> guard(spooler().lock);
    // Adding a driver again replaces it, as an update would; another version
    // of it (kernel-mode 2 beside user-mode 3) is kept beside it.
    for (auto& known : spooler().drivers) {
        if (sameName(known.name, driver.name) && known.version == driver.version) {
            known = std::move(driver);
            return TRUE;
        }
    }
    spooler().drivers.push_back(std::move(driver));
    return TRUE;
}

extern "C" BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                           DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    // Both output pointers must exist before anything else is checked; *pcReturned is zeroed so
    // every later failure reports no records.
    if (pcbNeeded == nullptr || pcReturned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    if (!thisMachine(pName))
        return FALSE;
    if (Level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const std::u16string environment = environmentOf(pEnvironment);
    // The name "all" lists drivers of every environment; any other name lists only drivers whose
    // environment matches it.
    const bool every = sameName(environment, u"all");
    std::lock_guard<std::mutex> guard(spooler().lock);
    // These pointers point into spooler().drivers and stay valid because the lock is held until
    // packing ends.
    std::vector<const Driver*> listed;
    for (const auto& driver : spooler().drivers) {
        if (every || sameName(driver.environment, environment))
            listed.push_back(&driver);
    }
    // listed.size() records are requested; the lambda fills them in list order and advances info
    // by one record per driver.
    const BOOL packed = packRecords<DRIVER_INFO_3W>(
        listed.size(), pDriverInfo, cbBuf, pcbNeeded, [&](RecordPacker& pack, DRIVER_INFO_3W* info) {
            for (const Driver* driver : listed) {
                info->cVersion = driver->version;
                info->pName = pack.text(driver->name);
                info->pEnvironment = pack.text(driver->environment);
                info->pDriverPath = pack.text(driver->driverPath);
                info->pDataFile = pack.text(driver->dataFile);
                info->pConfigFile = pack.text(driver->configFile);
                info->pHelpFile = pack.text(driver->helpFile);
                // The list keeps its inner zeros; text() adds the final one.
                info->pDependentFiles = driver->dependentFiles.empty() ? nullptr : pack.text(driver->dependentFiles);
                info->pMonitorName = pack.text(driver->monitorName);
                info->pDefaultDataType = pack.text(driver->defaultDataType);
                ++info;
            }
        });
    // The count is set only when packing succeeds, so a buffer that is too small leaves
    // *pcReturned at 0.
    if (packed)
        *pcReturned = static_cast<DWORD>(listed.size());
    return packed;
}

extern "C" BOOL WINAPI DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
    if (!thisMachine(pName))
        return FALSE;
    if (pDriverName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = pDriverName;
    const std::u16string environment = environmentOf(pEnvironment);
    std::lock_guard<std::mutex> guard(spooler().lock);
    // A driver is refused while any queue names it, whatever that driver's environment or version.
    for (const auto& queue : spooler().queues) {
        if (sameName(queue->driver, name)) {
            SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
            return FALSE;
        }
    }
    // Every version of the driver goes.
    auto& drivers = spooler().drivers;
    const auto before = drivers.size();
    // Removes every record that matches both name and environment; comparing sizes before and
    // after tells whether anything was removed.
    drivers.erase(std::remove_if(drivers.begin(), drivers.end(),
                                 [&](const Driver& driver) {
                                     return sameName(driver.name, name) && sameName(driver.environment, environment);
                                 }),
                  drivers.end());
    if (drivers.size() != before)
        return TRUE;
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
}
