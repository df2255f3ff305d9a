/*
 * Subscribes a listener that, on each replies event, takes all queued replies and passes them to
 * deliver, skipping empty takes; model must outlive the subscription.
 */
#include "printersim/reply_forwarding.h"

#include <utility>

namespace printersim {

int forwardReplies(PrinterModel& model, std::function<void(const Bytes& replies)> deliver) {
    return model.subscribe([&model, deliver = std::move(deliver)](const Event& e) {
        if (e.kind != Event::Kind::Replies)
            return;
        const Bytes replies = model.takeReplies();
        if (!replies.empty())
            deliver(replies);
    });
}

} // namespace printersim
