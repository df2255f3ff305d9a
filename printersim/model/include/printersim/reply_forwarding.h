// A link's way back to the host: each batch of the printer's replies, as it
// comes, handed to the link to send.
#pragma once

#include "printersim/printer_model.h"

#include <functional>

namespace printersim {

// Subscribes to `model` and hands every non-empty batch of replies to
// `deliver`; the subscription's id, for unsubscribe.
int forwardReplies(PrinterModel& model, std::function<void(const Bytes& replies)> deliver);

} // namespace printersim
