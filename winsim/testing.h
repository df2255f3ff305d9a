// The test side's control panel of the simulated machine: every part of it.
// A test may include only the parts it uses, from winsim/testing/. Product
// code never includes these headers.
#pragma once

#include "testing/device_line.h"
#include "testing/device_tree.h"
#include "testing/far_end_frames.h"
#include "testing/host_kernel.h"
#include "testing/machine.h"
#include "testing/named_mutex.h"
#include "testing/parallel.h"
#include "testing/registry.h"
#include "testing/serial.h"
#include "testing/sockets.h"
#include "testing/spooler.h"
#include "testing/usb_printer_class.h"
#include "testing/usb_vendor.h"
#include "testing/windowing.h"
