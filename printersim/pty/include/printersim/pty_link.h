// The printer on the master side of a pseudo-terminal: a program opens the
// slave side as its serial line (under Wine, a dosdevices/comN link pointing
// at the slave makes it a COM port).
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "printersim/printer_model.h"
#include "printersim/unique_fd.h"
#include "printersim/wake_pipe.h"

namespace printersim {

struct PtyConfig {
    // When not empty, a symbolic link made here points at the slave; an
    // existing symbolic link there is replaced, anything else is an error.
    std::string linkPath;
};

class PtyLink {
  public:
    // Throws std::system_error or std::invalid_argument when it cannot.
    explicit PtyLink(PrinterModel& model, PtyConfig config = {});
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return config_.linkPath; }

  private:
    void run();
    void writeOut();

    PrinterModel& model_;
    PtyConfig config_;
    UniqueFd master_;
    // Held open so the line keeps its settings and the master never reads a
    // hang-up while no program has the slave open.
    UniqueFd slave_;
    std::string slavePath_;
    WakePipe wake_;

    std::mutex mutex_;
    Bytes pendingOut_;
    bool stop_ = false;

    int subscription_ = 0;
    std::thread thread_;
};

} // namespace printersim
