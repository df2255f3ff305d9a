// A network printer (printersim's model and network interface) on a loopback
// address of its own for each test, and the wirelane command run against it.
#pragma once

#include "cli_process.h"
#include "json_value.h"

#include "printersim/net_server.h"
#include "sim_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CliTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    void startPrinter(printersim::StatusMode mode = printersim::StatusMode::InBand);
    printersim::PrinterModel& model() { return *model_; }
    printersim::NetServer& server() { return *server_; }
    // "TCP:127.0.10.n"
    std::string port() const { return "TCP:" + address_; }
    // The printed text lines so far.
    std::vector<std::string> printedLines() const;

  private:
    std::string address_;
    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::NetServer> server_;
};

// The command's standard output as one JSON object; fails the test when it
// does not parse.
JsonValue jsonOf(const CliRun& run);

// "name   value" as the status table prints it.
bool tableShows(const std::string& out, const std::string& field, unsigned value);
