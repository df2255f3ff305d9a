// printersim: runs emulated receipt printers on loopback addresses and
// pseudo-terminals, shows what they print and takes fault commands.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "control_commands.h"
#include "control_socket.h"
#include "options.h"
#include "sim_printer.h"
#include "transcript_format.h"

#include "printersim/winsim_usb_printer_class_link.h"
#include "printersim/winsim_usb_vendor_link.h"

using namespace printersim;

namespace {

// Standard output is shared by the transcript (printer threads) and the
// command replies (main thread); whole lines only.
class Output {
  public:
    // Flushing under the lock makes each call's text reach standard output whole, so a transcript
    // block from a printer thread never interleaves with a command reply.
    void write(const std::string& text) {
        std::lock_guard<std::mutex> lk(mutex_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

  private:
    std::mutex mutex_;
};

// The signal handler only wakes this pipe; main's poll loop then sees the pipe readable and leaves
// the loop.
const WakePipe* g_signalPipe = nullptr;

extern "C" void onSignal(int) {
    if (g_signalPipe)
        g_signalPipe->wake();
}

void installSignals(const WakePipe& pipe) {
    g_signalPipe = &pipe;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // SIGPIPE is ignored so that writing to a peer that has gone away fails with an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);
}

void startSocketLink(SimPrinter& sp, const SocketLinkConfig& link) {
    // Each link's status byte: the far ends speak the same frames.
    switch (link.kind) {
    case SocketLinkKind::UsbPrinterClass:
        sp.socketKind = "usb";
        sp.socketLink = std::make_unique<ParallelSocketLink>(*sp.model, link.socketPath, usbPortStatusByte);
        break;
    case SocketLinkKind::Parallel:
        sp.socketKind = "lpt";
        sp.socketLink = std::make_unique<ParallelSocketLink>(*sp.model, link.socketPath);
        break;
    case SocketLinkKind::Serial:
        sp.socketKind = "com"; // no status byte: a serial line has none to ask
        sp.socketLink = std::make_unique<ParallelSocketLink>(*sp.model, link.socketPath);
        break;
    case SocketLinkKind::UsbVendor:
        sp.socketKind = "usbven";
        sp.socketLink = std::make_unique<ParallelSocketLink>(*sp.model, link.socketPath, usbVendorStatusByte);
        // The registry file, COM port and serial number are recorded only when registry=FILE was
        // given.
        if (!link.registryFile.empty()) {
            sp.registryFile = writeVendorRegistryFile(link);
            sp.comPort = link.comPort;
            sp.serialNumber = link.serialNumber;
        }
        break;
    }
}

SimPrinter startPrinter(const Options& o, const PrinterOptions& p, Output& out) {
    SimPrinter sp;
    sp.name = p.name;
    ModelConfig mc;
    // A printer's own line-ms overrides the global --line-ms value.
    mc.lineTime = p.lineTime.value_or(o.lineTime);
    sp.model = std::make_unique<PrinterModel>(mc);
    if (o.transcript) {
        const std::string prefix = p.name + "| ";
        // The callback captures out by reference; out is declared in main before printers, and
        // printers are cleared before main returns. Only Printed events are shown, each formatted
        // line prefixed with the printer's name, e.g. p1| .
        sp.model->subscribe([prefix, &out](const Event& e) {
            if (e.kind != Event::Kind::Printed)
                return;
            std::string text;
            for (const auto& l : formatItem(e.item))
                text += prefix + l + "\n";
            out.write(text);
        });
    }
    if (p.net) {
        NetConfig net = *p.net;
        net.printerName = p.name;
        sp.net = std::make_unique<NetServer>(*sp.model, net);
    }
    if (p.pty)
        sp.pty = std::make_unique<PtyLink>(*sp.model, *p.pty);
    if (p.socketLink)
        startSocketLink(sp, *p.socketLink);
    return sp;
}

// The addresses are written to PATH.tmp and then renamed onto PATH, so a program waiting for the
// ready file never reads a half-written one. The inner block closes the stream before the rename.
void writeReadyFile(const std::string& path, const std::vector<SimPrinter>& printers) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp);
        for (const auto& p : printers)
            f << p.describe() << "\n";
        if (!f)
            throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        // A bad command line exits with status 2 after the usage text; a printer or control socket
        // that fails to start exits with 1.
        o = parseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "printersim: " << e.what() << "\n\n" << kUsage;
        return 2;
    }
    if (o.help) {
        std::cout << kUsage << "\n" << kCommandHelp;
        return 0;
    }

    Output out;
    WakePipe signals;
    installSignals(signals);

    std::vector<SimPrinter> printers;
    std::unique_ptr<ControlSocket> control;
    try {
        for (const auto& p : o.printers)
            printers.push_back(startPrinter(o, p, out));
        if (!o.controlPath.empty())
            control = std::make_unique<ControlSocket>(o.controlPath);
        for (const auto& p : printers)
            out.write("printersim: " + p.describe() + "\n");
        if (!o.readyFile.empty())
            writeReadyFile(o.readyFile, printers);
    } catch (const std::exception& e) {
        std::cerr << "printersim: " << e.what() << "\n";
        return 1;
    }
    out.write("printersim: ready\n");

    // Commands from standard input and from the control socket both run on this thread, one at a
    // time.
    ControlCommands commands(printers);
    auto run = [&commands](const std::string& line) { return commands.execute(line); };
    bool stdinOpen = true;
    std::string stdinLine;
    bool quit = false;
    while (!quit) {
        std::vector<pollfd> fds;
        fds.push_back({signals.readFd(), POLLIN, 0});
        // Once standard input has closed, its entry stays with fd -1, which poll ignores. fds[0]
        // and fds[1] therefore keep their places, and the control socket's descriptors start at
        // index 2.
        fds.push_back({stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
        if (control)
            control->addPollFds(fds);
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break; // SIGINT or SIGTERM
        if (fds[1].revents) {
            char buf[1024];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false; // keep running without a console
            } else {
                stdinLine.append(buf, static_cast<std::size_t>(n));
                // Only complete lines are run, and a partial line waits in stdinLine for the next
                // read. Once a command asks to quit, the remaining lines are left unrun.
                for (std::size_t nl; !quit && (nl = stdinLine.find('\n')) != std::string::npos;) {
                    const CommandResult r = run(stdinLine.substr(0, nl));
                    stdinLine.erase(0, nl + 1);
                    out.write(renderResult(r, "printersim: "));
                    quit = r.quit;
                }
            }
        }
        if (control && control->handle(fds, run))
            quit = true;
    }

    // The control socket goes first, which unlinks its path; then the printers are cleared, and
    // then the ready file is removed.
    control.reset();
    printers.clear();
    if (!o.readyFile.empty())
        std::remove(o.readyFile.c_str());
    out.write("printersim: stopped\n");
    return 0;
}
